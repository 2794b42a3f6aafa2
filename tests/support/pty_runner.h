// Runs a program on a pseudo-terminal, as a user runs it in a terminal window: its
// standard input, output and error are the terminal, the typed input is there from
// the start, and a watcher sees the output as it comes (and may signal the program).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "support/process_runner.h"

namespace zentrel::testing {

struct TerminalResult {
  bool started = false;
  bool exited = false;
  int exitStatus = -1;
  bool signalled = false;
  int signal = 0;
  bool timedOut = false;
  std::string output;  // everything the terminal showed, the echoed input included
};

// `options.standardInput` is typed on the terminal; the watcher is called with the
// output so far whenever more came, and with the program's process id.
using TerminalWatcher = std::function<void(const std::string& output, pid_t program)>;
TerminalResult RunOnTerminal(const std::string& program, const ProcessOptions& options,
                             const TerminalWatcher& watch = {});

}  // namespace zentrel::testing
