// Typing without echo on a Windows console: the console's echo mode, put back as it was
// when the guard goes or the console is closed or interrupted.
#include "ui/terminal/terminal_mode_guard.h"

#include <io.h>

#include <atomic>

#include <windows.h>

namespace zentrel::ui {
namespace {

std::atomic<HANDLE> guardedConsole{nullptr};
std::atomic<DWORD> savedMode{0};

void Restore() {
  if (HANDLE console = guardedConsole.exchange(nullptr)) ::SetConsoleMode(console, savedMode);
}

// Ctrl+C, Ctrl+Break and closing the console end the process: the echo comes back first.
BOOL WINAPI RestoreOnControl(DWORD) {
  Restore();
  return FALSE;  // the default handling still ends the process
}

}  // namespace

ScopedEchoOff::ScopedEchoOff(int fd) {
  if (fd < 0) return;
  HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  if (!::GetConsoleMode(console, &mode)) return;  // a file or pipe has no echo
  savedMode = mode;
  guardedConsole = console;
  ::SetConsoleCtrlHandler(RestoreOnControl, TRUE);
  active_ = ::SetConsoleMode(console, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != FALSE;
  if (!active_) guardedConsole = nullptr;
}

ScopedEchoOff::~ScopedEchoOff() {
  if (!active_) return;
  Restore();
  ::SetConsoleCtrlHandler(RestoreOnControl, FALSE);
}

}  // namespace zentrel::ui
