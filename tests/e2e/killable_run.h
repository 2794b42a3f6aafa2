// A run of the real program as a child of the test that the test may kill at a moment
// of its choosing: reaped only by Wait, so that its process id names no other process
// while the test holds it. Its standard streams go to /dev/null.
#pragma once

#include <sys/types.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "update_world.h"

extern char** environ;

namespace zentrel::e2e {

// A child of this test that it may kill: it is reaped only by Wait, so that its process
// id names no other process while the test holds it.
class KillableRun {
 public:
  KillableRun(const UpdateWorld& world, const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& extraEnvironment = {}) {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
      if (const char* equals = std::strchr(*entry, '=')) {
        environment[std::string(*entry, static_cast<size_t>(equals - *entry))] = equals + 1;
      }
    }
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "ZENTREL_DEBUG"}) environment.erase(name);
    environment["ZENTREL_SYSTEM_ROOT"] = world.RootDir();
    environment["ZENTREL_MACHINE"] = world.MachineDir();
    environment["ZENTREL_UI"] = "terminal";
    for (const auto& [name, value] : extraEnvironment) environment[name] = value;
    std::vector<std::string> argumentStrings = {world.ProgramPath()};
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentStrings;
    for (const auto& [name, value] : environment) environmentStrings.push_back(name + "=" + value);
    std::vector<char*> argv = Pointers(argumentStrings);
    std::vector<char*> envp = Pointers(environmentStrings);
    const std::string program = world.ProgramPath();
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing < 0) return;

    pid_ = ::fork();
    if (pid_ == 0) {
      for (int fd = 0; fd <= 2; ++fd) ::dup2(nothing, fd);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(nothing);
  }
  ~KillableRun() {
    if (pid_ > 0 && !reaped_) {
      Kill();
      Wait();
    }
  }
  KillableRun(const KillableRun&) = delete;
  KillableRun& operator=(const KillableRun&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void Kill() const { ::kill(pid_, SIGKILL); }
  // The raw wait status.
  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status;
  }
  // Waits up to `limit` for the end: true with the raw wait status, false (still
  // running) when it did not end in time.
  bool WaitAtMost(std::chrono::milliseconds limit, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const pid_t ended = ::waitpid(pid_, status, WNOHANG);
      if (ended == pid_) {
        reaped_ = true;
        return true;
      }
      if (ended < 0 && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace zentrel::e2e
