// The terminal's own state while the program changes it (echo off for the password):
// put back however the process ends meanwhile. A plain return, exit(), and the
// signals that end a process at a prompt (SIGINT, SIGTERM, SIGHUP, SIGQUIT) all leave
// the terminal as it was found; after restoring, a signal takes its default course,
// so that the status still says what ended the run.
#pragma once

namespace zentrel::ui {

// Turns off the echo of a terminal for as long as it lives (nothing for a file or pipe).
// One at a time in a process.
class ScopedEchoOff {
 public:
  explicit ScopedEchoOff(int fd);
  ~ScopedEchoOff();
  ScopedEchoOff(const ScopedEchoOff&) = delete;
  ScopedEchoOff& operator=(const ScopedEchoOff&) = delete;
  bool Active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace zentrel::ui
