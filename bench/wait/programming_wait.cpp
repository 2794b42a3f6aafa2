// How much of a core a run spends while its programming request is out: the request
// (a stand-in that sleeps) runs on the worker thread while the interface thread keeps
// the progress dialog and the window alive, on the terminal host (its output to
// /dev/null), in a silent run, and on the Qt host on the display the environment names
// (bench/run gives it an X server with a window manager). Measured over the request's
// span alone: the whole process's CPU time (every thread), and with --x-server PID the
// X server's too, beside the floor of the same span slept. The goals: 2 % of a core for
// the window and its X server together, 0.5 % for the terminal and a silent run.
//
//   zentrel-wait-bench [--request-ms N] [--x-server PID]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "records/page_context.h"
#include "records/run_state.h"
#include "flash/flash_services.h"
#include "flash/flash_worker.h"
#include "ui/framework/framework.h"
#include "ui/pages/progress_dialog.h"
#include "ui/terminal/terminal_host.h"
#ifdef ZENTREL_HAVE_QT
#include <QApplication>

#include "ui/qt/qt_window_host.h"
#endif

namespace {

using namespace zentrel;

uint32_t requestMs = 5000;
long xServer = 0;

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The X server's user and system time so far, from its /proc entry (0 without one).
double XServerCpuSeconds() {
  if (xServer <= 0) return 0;
  std::ifstream stat("/proc/" + std::to_string(xServer) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The command name may hold blanks: the fields counted from after its ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Figure {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double xServerSeconds = 0;
};

// What the request's span cost, noted by the request itself at its start and end.
Figure requestSpan;

struct Sample {
  std::chrono::steady_clock::time_point when;
  double cpu;
  double xServer;
};

Sample Now() { return {std::chrono::steady_clock::now(), ProcessCpuSeconds(), XServerCpuSeconds()}; }

Figure Between(const Sample& start, const Sample& end) {
  return {std::chrono::duration<double>(end.when - start.when).count(), end.cpu - start.cpu,
          end.xServer - start.xServer};
}

bool Request() {
  const Sample start = Now();
  std::this_thread::sleep_for(std::chrono::milliseconds(requestMs));
  requestSpan = Between(start, Now());
  return true;
}
bool Yes() { return true; }
void Nothing() {}
bool Code(uint8_t*, uint16_t*) { return true; }
// No ROM was read at start-up here, so the read-back after the request has nothing to
// compare and ends before it would read.
bool NoReadBack(uint32_t, uint32_t, uint8_t*) { return false; }
constexpr FlashServices kServices{&Yes, &Nothing, &Code, &Request, &Yes, &Yes, &Yes, &NoReadBack};

class Lines : public LineList {
 public:
  int GetCount() const override { return static_cast<int>(lines_.size()); }
  int AddLine(const std::string& text) override { return InsertLine(-1, text); }
  int InsertLine(int, const std::string& text) override {
    lines_.push_back(text);
    return GetCount() - 1;
  }
  void SetCurSel(int) override {}
  int GetTopIndex() const override { return 0; }
  void ResetContent() override { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

class NoFileName : public FileNameChooser {
 public:
  void DoModal() override {}
  std::string ChosenFileName() const override { return {}; }
  void SetChosenFileName(const std::string&) override {}
  bool Cancelled() const override { return true; }
};

// The General page as the wait sees it: a real progress dialog of the framework,
// shown by the host in use, and the interface thread's real message loop.
class WaitPage : public GeneralPageContext {
 public:
  explicit WaitPage(bool windows) {
    if (windows) {
      progress_.Create();
      progress_.Show(true);
    }
  }
  platform::WindowHandle Owner() const override { return nullptr; }
  LineList& StatusList() override { return lines_; }
  LineList& RomInfoList() override { return lines_; }
  LineList& NewBiosList() override { return lines_; }
  FileNameChooser& FileNameDialog() override { return fileName_; }
  ProgressView& Progress() override { return progress_; }
  ImageBufferSlot& ImageBuffer() override { return buffer_; }
  void PostToMainWindow(uint32_t, uintptr_t, intptr_t) override {}
  bool PumpOneMessage(bool) override { return ui::PumpOneMessage(nullptr); }

 private:
  Lines lines_;
  NoFileName fileName_;
  ui::CProgressDlg progress_;
  ImageBufferSlot buffer_;
};

Figure WaitWith(bool silent) {
  ResetRunState();
  RunOptions.silent = silent ? 1 : 0;
  WaitPage page(!silent);
  requestSpan = Figure{};
  RunFlashWorker(page);
  ResetRunState();
  return requestSpan;
}

void Report(const char* name, const Figure& figure, double goalPercent) {
  const double percent = 100.0 * (figure.cpuSeconds + figure.xServerSeconds) / figure.wallSeconds;
  std::printf("%-40s %6.2f s wall %8.3f s process %8.3f s X server %6.2f %% of a core (goal: %.1f %%: %s)\n",
              name, figure.wallSeconds, figure.cpuSeconds, figure.xServerSeconds, percent, goalPercent,
              percent <= goalPercent ? "met" : "MISSED");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--request-ms") == 0) requestMs = static_cast<uint32_t>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--x-server") == 0) xServer = std::atol(argv[i + 1]);
  }
  SetFlashServicesForTesting(&kServices);

  {
    const Sample start = Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(requestMs));
    Report("floor: the same span slept", Between(start, Now()), 0.5);
  }
  {
    std::ifstream in("/dev/null");
    std::ofstream out("/dev/null");
    ui::TerminalHost host(in, out);
    ui::SetHost(&host);
    Report("terminal host, progress dialog", WaitWith(false), 0.5);
    Report("terminal host, silent run", WaitWith(true), 0.5);
    ui::SetHost(nullptr);
  }
#ifdef ZENTREL_HAVE_QT
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM")) {
    // The platform the environment names: on an X server its writes are counted too.
    QApplication application(argc, argv);
    ui::qt::QtHost host;
    ui::SetHost(&host);
    const std::string name = "Qt host (" + QGuiApplication::platformName().toStdString() + "), progress dialog";
    Report(name.c_str(), WaitWith(false), 2.0);
    ui::SetHost(nullptr);
  } else {
    std::printf("Qt host: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n");
  }
#endif
  return 0;
}
