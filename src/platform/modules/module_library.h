// Loading a module (a driver's binary) into the process, and finding which module a
// piece of code came from.
#pragma once

#include <string>

namespace zentrel::platform {

// Null with a reason when the module cannot be loaded.
void* OpenModuleLibrary(const std::string& path, std::string* error);
void* ModuleLibrarySymbol(void* library, const char* name);
void CloseModuleLibrary(void* library);

// Binds the library's function `name` to *function, of the caller's declared type;
// false when the library has no such symbol.
template <typename Function>
bool BindModuleFunction(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(ModuleLibrarySymbol(library, name));
  return *function != nullptr;
}

// The folder (without a trailing separator) of the module that holds the address;
// "." when it cannot be told.
std::string FolderOfModuleContaining(const void* address);

}  // namespace zentrel::platform
