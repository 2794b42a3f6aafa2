#include "platform/device/flash_service_listener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>

#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/host/environment.h"

namespace zentrel::platform {
namespace {

constexpr int kFirstActivatedDescriptor = 3;  // SD_LISTEN_FDS_START

std::string UserNameOf(uid_t uid) {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

// Field 22 of /proc/PID/stat, counted after the command's closing parenthesis (the
// command itself may hold blanks and parentheses).
uint64_t StartTimeOf(pid_t pid) {
  std::string stat;
  if (ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &stat, 4096) != ReadResult::Ok) return 0;
  size_t at = stat.rfind(')');
  if (at == std::string::npos) return 0;
  for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return 0;
  return std::strtoull(stat.c_str() + at + 1, nullptr, 10);
}

std::string ProgramOf(pid_t pid) {
  std::vector<char> path(4096);
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t length = ::readlink(link.c_str(), path.data(), path.size() - 1);
  return length > 0 ? std::string(path.data(), static_cast<size_t>(length)) : std::string();
}

}  // namespace

int ActivatedListeningSocket() {
  const char* pid = EnvironmentValue("LISTEN_PID");
  const char* count = EnvironmentValue("LISTEN_FDS");
  if (pid == nullptr || count == nullptr) return -1;
  char* end = nullptr;
  const long listenPid = std::strtol(pid, &end, 10);
  if (end == pid || *end != '\0' || listenPid != static_cast<long>(::getpid())) return -1;
  const long descriptors = std::strtol(count, &end, 10);
  if (end == count || *end != '\0' || descriptors < 1) return -1;
  // Not for children: a program the service starts is no listener.
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(kFirstActivatedDescriptor, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
    return -1;
  ::fcntl(kFirstActivatedDescriptor, F_SETFD, FD_CLOEXEC);
  return kFirstActivatedDescriptor;
}

int ListenAt(const std::string& path, int* error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    *error = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) {
    if (!S_ISSOCK(status.st_mode)) {
      *error = EEXIST;
      return -1;
    }
    ::unlink(path.c_str());
  }
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listening < 0) {
    *error = errno;
    return -1;
  }
  if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0666) != 0 || ::listen(listening, 16) != 0) {
    *error = errno;
    ::close(listening);
    return -1;
  }
  return listening;
}

int AcceptClient(int listening, PeerCredentials* peer) {
  for (;;) {
    const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0 && errno == EINTR) continue;
    if (client < 0) return -1;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
      ::close(client);
      continue;
    }
    *peer = PeerCredentials{credentials.pid, credentials.uid, credentials.gid, StartTimeOf(credentials.pid),
                            UserNameOf(credentials.uid), ProgramOf(credentials.pid)};
    return client;
  }
}

void CloseClient(int client) { ::close(client); }

}  // namespace zentrel::platform
