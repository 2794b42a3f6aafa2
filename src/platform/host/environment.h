// The process environment, which Windows reads with GetEnvironmentVariableA: the one
// place above this layer that learns what the user or a test set for the run.
#pragma once

namespace zentrel::platform {

// The value of the variable; null when it is not set. Valid until the environment is
// next changed.
const char* EnvironmentValue(const char* name);

}  // namespace zentrel::platform
