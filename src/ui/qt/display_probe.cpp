#include "ui/qt/display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zentrel::ui::qt {
namespace {

bool Set(const char* value) { return value && *value; }

// Connects to a Unix socket, a leading '@' naming one in the abstract namespace.
bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  if (path[0] == '@') {
    address.sun_path[0] = '\0';
  } else {
    ++length;  // the terminating zero of a path
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(fd);
  return connected;
}

bool WaylandAnswers() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!Set(display)) return false;
  std::string path = display;
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!Set(runtime)) return false;
    path = std::string(runtime) + "/" + path;
  }
  return SocketAnswers(path);
}

bool X11Answers() {
  const char* display = std::getenv("DISPLAY");
  if (!Set(display)) return false;
  const std::string name = display;
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = name.substr(0, colon);
  if (!host.empty() && host != "unix") return true;  // a remote display is Qt's to reach
  std::string number = name.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty()) return false;
  const std::string socket = "/tmp/.X11-unix/X" + number;
  return SocketAnswers(socket) || SocketAnswers("@" + socket);
}

}  // namespace

bool DisplayReachable() {
  if (Set(std::getenv("QT_QPA_PLATFORM"))) return true;
  return WaylandAnswers() || X11Answers();
}

}  // namespace zentrel::ui::qt
