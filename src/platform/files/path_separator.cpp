/*
 * Answers for systems where '/' alone separates names.
 */
#include "platform/files/path_parts.h"

namespace zentrel::platform {

bool IsPathSeparator(char c) { return c == '/'; }

}  // namespace zentrel::platform
