#include "platform/host/user.h"

#include <windows.h>
#include <lmcons.h>

namespace zentrel::platform {

// A member of the local Administrators group whose token carries it (an elevated process).
bool HostIsAdministrator() {
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!::AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                  0, 0, 0, &administrators)) {
    return false;
  }
  BOOL member = FALSE;
  if (!::CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  ::FreeSid(administrators);
  return member != FALSE;
}

// The logon name of the user the process runs as.
std::string UserName() {
  char name[UNLEN + 1] = {};
  DWORD size = sizeof name;
  if (::GetUserNameA(name, &size) && name[0] != '\0') return name;
  return "unknown";
}

}  // namespace zentrel::platform
