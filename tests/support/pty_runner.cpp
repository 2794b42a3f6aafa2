/*
 * Forks a child whose three standard streams are one pseudo-terminal, types the input on it, and
 * collects what comes back on the master side until the terminal closes or the time runs out. The
 * child is then reaped and its status decoded.
 */
#include "support/pty_runner.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "support/child_environment.h"

namespace zentrel::testing {

TerminalResult RunOnTerminal(const std::string& program, const ProcessOptions& options,
                             const TerminalWatcher& watch) {
  TerminalResult result;
  std::vector<std::string> argumentStrings{program};
  argumentStrings.insert(argumentStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environmentStrings = ChildEnvironment(options);
  std::vector<char*> argv = ExecPointers(argumentStrings);
  std::vector<char*> envp = ExecPointers(environmentStrings);
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 120;
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return result;
  if (child == 0) {
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) ::_exit(127);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // Only the fork is known to have worked here: a failed chdir or exec shows up as exit status
  // 127.
  result.started = true;
  if (!options.standardInput.empty())
    (void)!::write(master, options.standardInput.data(), options.standardInput.size());
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // The 50 ms limit lets the loop look at the deadline even while the program is silent.
    const int ready = ::poll(&p, 1, 50);
    if (ready > 0) {
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      // Linux reports EIO rather than end of file once the last terminal side is closed, so a
      // negative result ends the loop as well.
      if (got <= 0) break;  // the program and everything it started closed the terminal
      result.output.append(buffer, static_cast<size_t>(got));
      if (watch) watch(result.output, child);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exited = WIFEXITED(status);
  if (result.exited) result.exitStatus = WEXITSTATUS(status);
  result.signalled = WIFSIGNALED(status);
  if (result.signalled) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace zentrel::testing
