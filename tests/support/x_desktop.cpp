#include "support/x_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace zentrel::testing {
namespace {

bool OnPath(const char* program) {
  const std::string check = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(check.c_str()) == 0;
}

// Starts a program in a process group of its own with DISPLAY set (empty: inherited);
// its standard output goes to `outputFd` (-1: nowhere), everything else nowhere.
pid_t Start(const std::vector<std::string>& arguments, const std::string& display, int outputFd = -1) {
  // The argument and DISPLAY strings are built before the fork, and putenv keeps a pointer into
  // the local string, which stays alive until exec replaces the process.
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::string displayVariable = "DISPLAY=" + display;
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::setpgid(0, 0);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(outputFd >= 0 ? outputFd : null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  if (!display.empty()) ::putenv(displayVariable.data());
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// The display number the server writes once it listens ("" when it does not within
// the time).
std::string ReadDisplayNumber(int fd) {
  std::string number;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    // A timeout or interrupted poll goes round again, so the deadline is checked about every 100
    // ms.
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    // End of file lands here too: once the parent has closed its write end, a server that dies
    // ends the wait early.
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return number;
    number += c;
  }
  return {};
}

void Stop(pid_t child) {
  // The pid stays -1 for a process that was not started, and kill with -1 would signal every
  // process we may signal.
  if (child <= 0) return;
  ::kill(child, SIGTERM);
  // SIGTERM gets about 2 s (200 waits of 10 ms) before SIGKILL; waitpid also reaps the child.
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(child, nullptr, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

std::vector<unsigned long> WindowIds(const std::string& text) {
  std::vector<unsigned long> ids;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (!word.empty() && word.back() == ',') word.pop_back();
    char* end = nullptr;
    // Base 0 takes both decimal and 0x-prefixed ids: "0x1400003," loses its comma and gives
    // 20971523. Words that are not wholly a number, and zero, are dropped.
    const unsigned long id = std::strtoul(word.c_str(), &end, 0);
    if (end && *end == '\0' && id != 0) ids.push_back(id);
  }
  return ids;
}

std::string Hex(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

// Reaps the child when it has ended, and forgets its id then.
bool Exited(pid_t& child) {
  if (child <= 0 || ::waitpid(child, nullptr, WNOHANG) != child) return false;
  child = -1;
  return true;
}

}  // namespace

XDesktop::XDesktop(const std::string& screen) {
  for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop"}) {
    if (!OnPath(program)) {
      missing_ = true;
      whyNot_ = std::string(program) + " is not installed (scripts/install-deps installs it)";
      return;
    }
  }
  // Servers started side by side can race for one display number, and the loser's
  // window manager finds no display: such a start is made again, a few times.
  for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
    if (attempt > 0) {
      Stop(windowManager_);
      Stop(server_);
      windowManager_ = server_ = -1;
    }
    StartOnce(screen);
  }
}

void XDesktop::StartOnce(const std::string& screen) {
  // The server writes the display number it chose to the pipe once it listens.
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    whyNot_ = "no pipe";
    return;
  }
  // -noreset: by default the server resets whenever its last client leaves, and a client
  // connecting meanwhile (openbox, while the probe below ends) is turned away.
  server_ = Start({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", screen, "-nolisten", "tcp"}, "",
                  pipeFds[1]);
  ::close(pipeFds[1]);
  const std::string number = ReadDisplayNumber(pipeFds[0]);
  ::close(pipeFds[0]);
  if (number.empty()) {
    whyNot_ = "Xvfb did not start";
    return;
  }
  display_ = ":" + number;
  windowManager_ = Start({"openbox"}, display_);
  // The window manager is up once it names its check window on the root (within 30 s:
  // a loaded machine can take long to start it).
  for (int i = 0; i < 600; ++i) {
    if (Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id #") != std::string::npos) {
      ready_ = true;
      return;
    }
    if (Exited(windowManager_) || Exited(server_)) {
      whyNot_ = "openbox or Xvfb ended at its start on " + display_;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  whyNot_ = "openbox did not start on " + display_;
}

// Runs after a failed start as well, since the constructor returns early instead of throwing. The
// window manager goes first, while its server still runs.
XDesktop::~XDesktop() {
  Stop(windowManager_);
  Stop(server_);
}

std::string XDesktop::Run(const std::string& commandLine, int* status) const {
  const std::string full = "DISPLAY=" + display_ + " " + commandLine + " 2>/dev/null";
  std::string output;
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int raw = ::pclose(pipe);
  // A shell ended by a signal has no exit code and reports -1, as a failed popen does.
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

std::vector<unsigned long> XDesktop::WindowsNamed(const std::string& name) const {
  return WindowIds(Run("xdotool search --onlyvisible --name '^" + name + "$'"));
}

std::vector<unsigned long> XDesktop::Stacking() const {
  const std::string text = Run("xprop -root _NET_CLIENT_LIST_STACKING");
  // The ids follow the '#'; a property that is not set prints none, which gives an empty list.
  const size_t hash = text.find('#');
  return hash == std::string::npos ? std::vector<unsigned long>{} : WindowIds(text.substr(hash + 1));
}

unsigned long XDesktop::TransientFor(unsigned long window) const {
  const std::string text = Run("xprop -id " + Hex(window) + " WM_TRANSIENT_FOR");
  const size_t hash = text.find('#');
  if (hash == std::string::npos) return 0;
  const std::vector<unsigned long> ids = WindowIds(text.substr(hash + 1));
  return ids.empty() ? 0 : ids.front();
}

std::string XDesktop::WindowType(unsigned long window) const {
  return Run("xprop -id " + Hex(window) + " _NET_WM_WINDOW_TYPE");
}

void XDesktop::PressKeys(unsigned long window, const std::string& keys) const {
  // With --sync the keys wait until the window is active, so they don't reach the one before it.
  Run("xdotool windowactivate --sync " + Hex(window) + " key --clearmodifiers " + keys);
}

XDesktop::Geometry XDesktop::FrameGeometry(unsigned long window) const {
  Geometry client;
  std::istringstream shell(Run("xdotool getwindowgeometry --shell " + Hex(window)));
  for (std::string line; std::getline(shell, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    if (key == "X") client.x = value;
    if (key == "Y") client.y = value;
    if (key == "WIDTH") client.width = value;
    if (key == "HEIGHT") client.height = value;
  }
  // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
  int left = 0, right = 0, top = 0, bottom = 0;
  const std::string extents = Run("xprop -id " + Hex(window) + " _NET_FRAME_EXTENTS");
  const size_t equals = extents.find('=');
  if (equals != std::string::npos)
    std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
  return Geometry{client.x - left, client.y - top, client.width + left + right, client.height + top + bottom};
}

void XDesktop::Click(unsigned long window, int x, int y) const {
  Run("xdotool mousemove --window " + Hex(window) + " " + std::to_string(x) + " " + std::to_string(y) +
      " click 1");
}

}  // namespace zentrel::testing
