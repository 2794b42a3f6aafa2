#include "platform/win32api/debug_output.h"

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zentrel::platform {

void OutputDebugStringA(const char* text) {
  if (!text) return;
  const char* debug = std::getenv("ZENTREL_DEBUG");
  if (debug && *debug) {
    std::fputs(text, stderr);
    std::fflush(stderr);
    return;
  }
  // The log keeps records, not streams: one record per call, its line end dropped.
  size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
  ::syslog(LOG_DEBUG, "%.*s", static_cast<int>(length), text);
}

}  // namespace zentrel::platform
