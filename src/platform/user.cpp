/*
 * Compares the effective user id with 0, unless a test has set an override, which then decides the
 * answer.
 */
#include "platform/user.h"

#include <unistd.h>

namespace zentrel::platform {
namespace {
std::optional<bool> overrideAdministrator;
}

bool IsAdministrator() {
  if (overrideAdministrator) return *overrideAdministrator;
  return ::geteuid() == 0;
}

void SetAdministratorForTesting(std::optional<bool> administrator) { overrideAdministrator = administrator; }

}  // namespace zentrel::platform
