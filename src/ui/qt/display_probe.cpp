/*
 * Tests for a display server by connecting to it for real, then dropping the connection.
 * DisplayReachable chooses the probes from QT_QPA_PLATFORM, or tries X11 and then Wayland, and
 * stops at the first that answers. HeldX11Connection connects as the X11 probe does but keeps the
 * connection for its own lifetime, so it must be constructed before the probes and outlive them.
 */
#include "ui/qt/display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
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
  // Room is kept for the terminating zero: with a sun_path of 108 bytes, 107 characters still
  // pass.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  // An abstract name is every byte the length covers, so a counted trailing zero would name
  // another socket. With sun_path at offset 2, "@abc" gives 6, while "/tmp/w" gives 8 and then 9.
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

// xcb_connect is what Qt's xcb platform opens: it reads DISPLAY and the
// authorisation (XAUTHORITY) and fails when the server refuses the client.
bool X11Answers() {
  if (!Set(std::getenv("DISPLAY"))) return false;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool accepted = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return accepted;
}

// One name of QT_QPA_PLATFORM's list, without its ":arguments".
bool PlatformAnswers(std::string name) {
  name = name.substr(0, name.find(':'));
  if (name == "xcb") return X11Answers();
  if (name.rfind("wayland", 0) == 0) return WaylandAnswers();
  return !name.empty();
}

}  // namespace

bool X11DisplayAnswers() { return X11Answers(); }

HeldX11Connection::HeldX11Connection() {
  if (!Set(std::getenv("DISPLAY"))) return;
  // xcb_connect returns an object even on failure, which must still be disconnected to free it.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return;
  }
  connection_ = connection;
}

HeldX11Connection::~HeldX11Connection() {
  if (connection_ != nullptr) xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
}

bool DisplayReachable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (Set(platform)) {
    const std::string names = platform;
    // For "wayland;xcb" the names start at 0 and 8, and start 12 ends the loop. An empty name
    // counts as no answer.
    for (size_t start = 0; start <= names.size();) {
      const size_t end = std::min(names.find(';', start), names.size());
      if (PlatformAnswers(names.substr(start, end - start))) return true;
      start = end + 1;
    }
    return false;
  }
  return X11Answers() || WaylandAnswers();
}

}  // namespace zentrel::ui::qt
