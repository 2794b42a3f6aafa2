#include "platform/files/path_parts.h"

namespace zentrel::platform {

// Windows takes either in a path.
bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace zentrel::platform
