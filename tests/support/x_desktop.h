// A real desktop for window tests: an Xvfb server on a display number it picks
// itself (so that tests running side by side never share one) and the openbox
// window manager on it, both ended with the object. The X tools (xdotool, xprop)
// look at and act on the windows as a user's desktop would.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zentrel::testing {

class XDesktop {
 public:
  // `screen` as Xvfb takes it: WIDTHxHEIGHTxDEPTH.
  explicit XDesktop(const std::string& screen = "1024x768x24");
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  // False when the server or the window manager did not come up; WhyNot says why.
  bool Ready() const { return ready_; }
  const std::string& WhyNot() const { return whyNot_; }
  // True when a program the desktop needs is not installed (a test then skips).
  bool Missing() const { return missing_; }
  // ":N".
  const std::string& Display() const { return display_; }

  // Runs an X tool (a shell command line) on this display; its standard output.
  std::string Run(const std::string& commandLine, int* status = nullptr) const;
  // The visible client windows whose name is exactly `name`.
  std::vector<unsigned long> WindowsNamed(const std::string& name) const;
  // The window manager's stacking order of its client windows, bottom first.
  std::vector<unsigned long> Stacking() const;
  // The window that `window` is transient for (0: none).
  unsigned long TransientFor(unsigned long window) const;
  // The _NET_WM_WINDOW_TYPE atoms of the window, as xprop names them.
  std::string WindowType(unsigned long window) const;
  // Activates the window and types the keys (xdotool names: "Return", "Escape").
  void PressKeys(unsigned long window, const std::string& keys) const;
  // A left click at a point of the window (its own coordinates).
  void Click(unsigned long window, int x, int y) const;

  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // The window with the frame the window manager put around it, on the root window.
  Geometry FrameGeometry(unsigned long window) const;

 private:
  void StartOnce(const std::string& screen);

  bool ready_ = false;
  bool missing_ = false;
  std::string whyNot_;
  std::string display_;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
};

}  // namespace zentrel::testing
