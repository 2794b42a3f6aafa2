// How the names of the temporary files written beside a file carry their writer's
// process id, read back to tell a dead writer's leftovers from a live one's.
#pragma once

#include <cstdint>
#include <string>

namespace zentrel::platform {

// The process id in a temporary file's name (".partial-PID-..." or "....tmp-PID-..."),
// or 0 when the name is no temporary file's.
int64_t WriterOfTemporary(const std::string& name);

}  // namespace zentrel::platform
