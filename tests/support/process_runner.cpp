/*
 * Starts a program with fork and execve, feeds its standard input, gathers both outputs and
 * reports how it ended. Three pipes stand in for the standard streams, and a fourth carries only
 * the errno of a failed chdir or exec. The parent first learns from that pipe whether the program
 * started, then moves data with poll until both outputs close, and last reaps the child. One
 * deadline covers the moving of data and the reaping.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "support/child_environment.h"

namespace zentrel::testing {
namespace {

// Entries at -1 were not opened, so this can be called on all the pipes after opening them failed
// halfway.
void CloseBoth(int pipe[2]) {
  for (int i = 0; i < 2; ++i) {
    if (pipe[i] >= 0) ::close(pipe[i]);
    pipe[i] = -1;
  }
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const ProcessOptions& options) {
  ProcessResult result;
  // A child that ends before reading all its input must not take the test down.
  ::signal(SIGPIPE, SIG_IGN);
  // Everything the child needs is built before fork: only async-signal-safe calls run
  // between fork and exec.
  std::vector<std::string> argumentStrings{program};
  argumentStrings.insert(argumentStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environmentStrings = ChildEnvironment(options);
  std::vector<char*> argv = ExecPointers(argumentStrings);
  std::vector<char*> envp = ExecPointers(environmentStrings);

  int input[2] = {-1, -1}, output[2] = {-1, -1}, error[2] = {-1, -1}, exec[2] = {-1, -1};
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
      ::pipe2(error, O_CLOEXEC) != 0 || ::pipe2(exec, O_CLOEXEC) != 0) {
    result.error = std::string("pipe: ") + std::strerror(errno);
    CloseBoth(input), CloseBoth(output), CloseBoth(error), CloseBoth(exec);
    return result;
  }

  const pid_t child = ::fork();
  if (child < 0) {
    result.error = std::string("fork: ") + std::strerror(errno);
    CloseBoth(input), CloseBoth(output), CloseBoth(error), CloseBoth(exec);
    return result;
  }
  // The dup2 copies do not carry O_CLOEXEC, so they outlive exec while the pipe ends they came
  // from close. An ignored SIGPIPE would stay ignored across exec, hence the return to the
  // default.
  if (child == 0) {
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    ::dup2(error[1], 2);
    ::signal(SIGPIPE, SIG_DFL);
    int failure = 0;
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
      failure = errno;
    } else {
      ::execve(program.c_str(), argv.data(), envp.data());
      failure = errno;
    }
    // Tell the parent why exec failed, through the pipe that exec would have closed.
    [[maybe_unused]] ssize_t ignored = ::write(exec[1], &failure, sizeof failure);
    ::_exit(127);
  }

  ::close(input[0]);
  ::close(output[1]);
  ::close(error[1]);
  ::close(exec[1]);
  int failure = 0;
  ssize_t got;
  // End of file means that exec closed the last write end. The parent had to close its own exec[1]
  // first, or this read would never end.
  do {
    got = ::read(exec[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(exec[0]);
  // A failed exec still goes through the steps below and is reaped with exit status 127; `started`
  // tells it from a program that returns 127 itself.
  result.started = got == 0;
  if (!result.started) result.error = std::string("exec: ") + std::strerror(failure);

  // Feed standard input and drain both outputs together, so that a child filling one
  // pipe never blocks against us.
  ::fcntl(input[1], F_SETFL, O_NONBLOCK);
  size_t inputDone = 0;
  int inputFd = input[1];
  if (options.standardInput.empty()) {
    ::close(inputFd);
    inputFd = -1;
  }
  int outputFd = output[0], errorFd = error[0];
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  while (outputFd >= 0 || errorFd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    pollfd fds[3] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}, {inputFd, POLLOUT, 0}};
    const int ready = ::poll(fds, 3, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come with data still in the pipe, so it leads to a read too; the stream is
      // closed once read returns 0 or a real error.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.standardOutput : result.standardError).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        (i == 0 ? outputFd : errorFd) = -1;
      }
    }
    if (inputFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(inputFd, options.standardInput.data() + inputDone,
                                options.standardInput.size() - inputDone);
      if (n > 0) inputDone += static_cast<size_t>(n);
      // A non-blocking write may take only part: with 65536 of 100000 bytes taken, inputDone is
      // 65536 and 34464 wait for a later round. A child that closed its input gives EPIPE, which
      // ends the feeding without failing the run.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || inputDone == options.standardInput.size()) {
        ::close(inputFd);
        inputFd = -1;
      }
    }
  }
  for (int fd : {inputFd, outputFd, errorFd}) {
    if (fd >= 0) ::close(fd);
  }

  // The child may have closed its outputs and still run: keep to the deadline.
  int status = 0;
  pid_t waited;
  for (;;) {
    // After SIGKILL the wait may block, since the child cannot catch it. Before that, WNOHANG
    // returns 0 while the child runs, so the deadline is looked at about every 5 ms.
    waited = ::waitpid(child, &status, result.timedOut ? 0 : WNOHANG);
    if (waited < 0 && errno == EINTR) continue;
    if (waited != 0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (waited == child) {
    result.exited = WIFEXITED(status);
    if (result.exited) result.exitStatus = WEXITSTATUS(status);
    result.signalled = WIFSIGNALED(status);
    if (result.signalled) result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace zentrel::testing
