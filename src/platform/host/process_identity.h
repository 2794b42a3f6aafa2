// Which process this is, and whether another still runs: how a service record left by
// a crashed run is told from one in use.
#pragma once

#include <cstdint>

namespace zentrel::platform {

int64_t CurrentProcessId();
bool ProcessAlive(int64_t processId);

}  // namespace zentrel::platform
