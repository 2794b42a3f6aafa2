// Whether a display server accepts the program, asked before Qt is started (Qt ends
// the process when its platform cannot connect, where the program would rather use
// the terminal).
#pragma once

namespace zentrel::ui::qt {

// Connects as the platform Qt will use would. With QT_QPA_PLATFORM set, Qt tries its
// names in turn: "xcb" counts when the X server accepts a connection with the
// user's authorisation, "wayland..." when the compositor's socket answers, any other
// platform (offscreen, minimal, vnc, ...) needs no display server. Without it, the X
// server or the Wayland socket must accept.
bool DisplayReachable();
// The X server of DISPLAY accepts this user (on a Wayland desktop, its X server).
bool X11DisplayAnswers();

// A connection to the X server of DISPLAY held while the probes connect and go: an X
// server whose last client leaves resets itself, and refuses the connection Qt makes
// next while it does. Holds nothing where DISPLAY names no server that accepts.
class HeldX11Connection {
 public:
  HeldX11Connection();
  ~HeldX11Connection();
  HeldX11Connection(const HeldX11Connection&) = delete;
  HeldX11Connection& operator=(const HeldX11Connection&) = delete;

 private:
  void* connection_ = nullptr;
};

}  // namespace zentrel::ui::qt
