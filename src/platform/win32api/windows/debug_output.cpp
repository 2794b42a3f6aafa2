#include "platform/win32api/debug_output.h"

#include <cstdio>
#include <cstdlib>

#include <windows.h>

namespace zentrel::platform {

// The system's debug channel always; standard error as well when ZENTREL_DEBUG asks.
void OutputDebugStringA(const char* text) {
  if (!text) return;
  ::OutputDebugStringA(text);
  const char* debug = std::getenv("ZENTREL_DEBUG");
  if (debug && *debug) {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

}  // namespace zentrel::platform
