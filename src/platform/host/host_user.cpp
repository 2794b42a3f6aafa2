#include "platform/host/user.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace zentrel::platform {

bool HostIsAdministrator() { return ::geteuid() == 0; }

std::string UserName() {
  const uid_t user = ::geteuid();
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
    return found->pw_name;
  }
  return std::to_string(user);
}

}  // namespace zentrel::platform
