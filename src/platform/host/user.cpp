#include "platform/host/user.h"

namespace zentrel::platform {
namespace {
std::optional<bool> overrideAdministrator;
}

bool IsAdministrator() { return overrideAdministrator ? *overrideAdministrator : HostIsAdministrator(); }

void SetAdministratorForTesting(std::optional<bool> administrator) { overrideAdministrator = administrator; }

}  // namespace zentrel::platform
