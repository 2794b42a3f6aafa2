// Typing without echo on a Windows console: the console's echo mode, put back as it was.
#include <io.h>

#include "ui/terminal/terminal_host.h"

#include <windows.h>

namespace zentrel::ui {
namespace {

HANDLE ConsoleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

ScopedEchoOff::ScopedEchoOff(int fd) : fd_(fd) {
  if (fd_ < 0) return;
  DWORD mode = 0;
  if (!::GetConsoleMode(ConsoleOf(fd_), &mode)) return;  // a file or pipe has no echo
  savedFlags_ = mode;
  active_ = ::SetConsoleMode(ConsoleOf(fd_), mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != FALSE;
}

ScopedEchoOff::~ScopedEchoOff() {
  if (active_) ::SetConsoleMode(ConsoleOf(fd_), static_cast<DWORD>(savedFlags_));
}

}  // namespace zentrel::ui
