#include "platform/modules/loadable_module.h"

#include <windows.h>

namespace zentrel::platform {

// The module's own folder is searched for what it needs; it stays loaded.
void* LoadModuleEntry(const std::string& path, const char* entryName, std::string* error) {
  HMODULE library = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) {
    if (error) *error = "cannot load " + path + " (error " + std::to_string(::GetLastError()) + ")";
    return nullptr;
  }
  void* entry = reinterpret_cast<void*>(::GetProcAddress(library, entryName));
  if (entry == nullptr) {
    ::FreeLibrary(library);
    if (error) *error = path + ": no entry point " + entryName;
  }
  return entry;
}

}  // namespace zentrel::platform
