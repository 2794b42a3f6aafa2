#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "support/process_runner.h"

namespace zentrel::e2e {
namespace {

std::string NewCookie() {
  std::random_device random;
  std::string cookie;
  for (int i = 0; i < 16; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(random() & 0xff));
    cookie += hex;
  }
  return cookie;
}

// xauth writes the authorisation file's binary records.
bool AddCookie(const std::string& file, const std::string& display, const std::string& cookie) {
  testing::ProcessOptions options;
  options.arguments = {"-q", "-f", file, "add", display, ".", cookie};
  options.timeout = std::chrono::seconds(20);
  const testing::ProcessResult result = testing::RunProcess("/usr/bin/xauth", options);
  return result.exited && result.exitStatus == 0;
}

// Reads the display number Xvfb writes to -displayfd once it accepts clients.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 20000) <= 0) return {};  // a hang guard only
    char c = 0;
    if (::read(fd, &c, 1) != 1) return {};
    if (c == '\n') return number;
    number += c;
  }
}

}  // namespace

XServer::XServer() {
  const std::string cookie = NewCookie();
  const std::string serverAuth = folder_ / "server-auth";
  if (!testing::WriteTextFile(EmptyFile(), "") || !AddCookie(serverAuth, ":0", cookie)) {
    error_ = "cannot write the authorisation files (is xauth installed?)";
    return;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    error_ = "no pipe";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(pipeFds[1], 3);  // dup2 clears close-on-exec
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-auth", serverAuth.c_str(), "-nolisten", "tcp",
            "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  const std::string number = pid_ > 0 ? ReadDisplayNumber(pipeFds[0]) : std::string();
  ::close(pipeFds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not start (is xvfb installed?)";
    return;
  }
  display_ = ":" + number;
  if (!AddCookie(AuthorisedFile(), display_, cookie)) error_ = "cannot write the client's cookie";
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace zentrel::e2e
