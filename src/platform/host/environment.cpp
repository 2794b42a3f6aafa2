#include "platform/host/environment.h"

#include <cstdlib>

namespace zentrel::platform {

const char* EnvironmentValue(const char* name) { return std::getenv(name); }

}  // namespace zentrel::platform
