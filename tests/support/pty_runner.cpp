/*
 * Runs a program under forkpty, so that its three standard streams are one terminal whose master
 * end the parent holds. RunOnTerminal prepares the arguments and environment before the fork,
 * types the input, then reads output and passes it to the watcher until the terminal closes or the
 * deadline passes. The child is reaped after that loop, which fills in how it ended.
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

extern char** environ;

namespace zentrel::testing {
namespace {

// Removal comes before setting, so a name in both lists of the options ends up set.
std::vector<std::string> EnvironmentOf(const ProcessOptions& options) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals) merged[std::string(*entry, static_cast<size_t>(equals - *entry))] = equals + 1;
  }
  for (const std::string& name : options.removeEnvironment) merged.erase(name);
  for (const auto& [name, value] : options.environment) merged[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

// The strings own the characters and must outlive the execve call that uses these pointers.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TerminalResult RunOnTerminal(const std::string& program, const ProcessOptions& options,
                             const TerminalWatcher& watch) {
  TerminalResult result;
  std::vector<std::string> argumentStrings{program};
  argumentStrings.insert(argumentStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environmentStrings = EnvironmentOf(options);
  std::vector<char*> argv = Pointers(argumentStrings);
  std::vector<char*> envp = Pointers(environmentStrings);
  // A fixed window of 40 rows and 120 columns keeps output that adapts to the terminal's size the
  // same from run to run.
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 120;
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return result;
  // No pipe reports a failed exec here: a wrong folder or program shows as exit status 127 with
  // started still true.
  if (child == 0) {
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) ::_exit(127);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  result.started = true;
  if (!options.standardInput.empty())
    (void)!::write(master, options.standardInput.data(), options.standardInput.size());
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // Waking after 50 ms at the latest lets the deadline be checked while the program is silent.
    const int ready = ::poll(&p, 1, 50);
    if (ready > 0) {
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      // On Linux this read fails with EIO once the last terminal end is closed, so an error counts
      // as the end just as 0 does.
      if (got <= 0) break;  // the program and everything it started closed the terminal
      result.output.append(buffer, static_cast<size_t>(got));
      // The watcher gets the whole output again after each read, so text it looks for can match on
      // several calls.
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
