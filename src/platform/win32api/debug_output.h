// Debugger output: standard error when ZENTREL_DEBUG is set (to anything but the empty
// text), the system log at debug level otherwise.
#pragma once

namespace zentrel::platform {

// The text is written as it is; callers end their lines with '\n' themselves.
void OutputDebugStringA(const char* text);

}  // namespace zentrel::platform
