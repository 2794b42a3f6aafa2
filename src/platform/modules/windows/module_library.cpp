#include "platform/modules/module_library.h"

#include <windows.h>

namespace zentrel::platform {

void* OpenModuleLibrary(const std::string& path, std::string* error) {
  // The module's own folder is searched for what it needs, not the program's.
  HMODULE library = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr && error) *error = "cannot load " + path + " (error " + std::to_string(::GetLastError()) + ")";
  return reinterpret_cast<void*>(library);
}

void* ModuleLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseModuleLibrary(void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }

std::string FolderOfModuleContaining(const void* address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module)) {
    return ".";
  }
  char buffer[MAX_PATH + 1];
  const DWORD length = ::GetModuleFileNameA(module, buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return ".";
  const std::string path(buffer, length);
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace zentrel::platform
