#include "platform/modules/loadable_module.h"

#include <dlfcn.h>

namespace zentrel::platform {

void* LoadModuleEntry(const std::string& path, const char* entryName, std::string* error) {
  auto fail = [&](const std::string& reason) -> void* {
    if (error) *error = reason;
    return nullptr;
  };
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = ::dlerror();
    return fail(reason ? reason : "cannot open " + path);
  }
  void* entry = ::dlsym(library, entryName);
  if (entry == nullptr) {
    ::dlclose(library);
    return fail(path + ": no entry point " + entryName);
  }
  return entry;
}

}  // namespace zentrel::platform
