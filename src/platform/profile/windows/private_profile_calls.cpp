// The profile calls on Windows: the system's own.
#include "platform/profile/private_profile.h"

#include <windows.h>

namespace zentrel::platform {

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* buffer, uint32_t bufferSize, const std::string& path) {
  if (!buffer || bufferSize == 0) return 0;
  // Without a section or key the system lists names; the program only ever asks for a value.
  if (!section || !key) {
    lstrcpynA(buffer, defaultValue ? defaultValue : "", static_cast<int>(bufferSize));
    return static_cast<uint32_t>(lstrlenA(buffer));
  }
  return ::GetPrivateProfileStringA(section, key, defaultValue ? defaultValue : "", buffer, bufferSize,
                                    path.c_str());
}

ProfileSnapshot::ProfileSnapshot(const std::string& path) : path_(path) {}

uint32_t ProfileSnapshot::GetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                    uint32_t bufferSize) const {
  return GetPrivateProfileStringA(section, key, defaultValue, buffer, bufferSize, path_);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const std::string& path) {
  return ::WritePrivateProfileStringA(section, key, value, path.c_str()) != FALSE;
}

}  // namespace zentrel::platform
