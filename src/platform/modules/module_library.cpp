#include "platform/modules/module_library.h"

#include <dlfcn.h>

namespace zentrel::platform {

// Local binding: a module keeps its own copies of what it links in.
void* OpenModuleLibrary(const std::string& path, std::string* error) {
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && error) {
    const char* reason = ::dlerror();
    *error = reason ? reason : "cannot open " + path;
  }
  return library;
}

void* ModuleLibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

void CloseModuleLibrary(void* library) { ::dlclose(library); }

std::string FolderOfModuleContaining(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return ".";
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace zentrel::platform
