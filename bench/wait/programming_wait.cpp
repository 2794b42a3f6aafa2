// How much of a core the interface thread spends while a programming request is out:
// the request (a stand-in that sleeps) runs on the worker thread while the interface
// thread keeps the progress dialog and the window alive, on the terminal host (its
// output to /dev/null), on the Qt host (offscreen, when built) and in a silent run.
// The interface thread's own CPU time (getrusage RUSAGE_THREAD) over the whole wait,
// beside the floor of the same span slept in one call. The goal: under 5 % of a core.
//
//   zentrel-wait-bench [--request-ms N]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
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

uint32_t requestMs = 2000;

bool Request() {
  std::this_thread::sleep_for(std::chrono::milliseconds(requestMs));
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

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figure {
  double wallSeconds;
  double cpuSeconds;
};

template <typename Body>
Figure Measure(Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuSeconds();
  body();
  const double cpu = ThreadCpuSeconds() - cpuStart;
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), cpu};
}

Figure WaitWith(bool silent) {
  ResetRunState();
  RunOptions.silent = silent ? 1 : 0;
  WaitPage page(!silent);
  const Figure figure = Measure([&] { RunFlashWorker(page); });
  ResetRunState();
  return figure;
}

void Report(const char* name, const Figure& figure) {
  const double percent = 100.0 * figure.cpuSeconds / figure.wallSeconds;
  std::printf("%-34s %7.2f s wall %8.3f s cpu %6.2f %% of a core  %s\n", name, figure.wallSeconds,
              figure.cpuSeconds, percent, percent < 5.0 ? "(goal: under 5 %: met)" : "(goal: under 5 %: MISSED)");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--request-ms") == 0) requestMs = static_cast<uint32_t>(std::atoi(argv[i + 1]));
  SetFlashServicesForTesting(&kServices);

  Report("floor: the same span slept", Measure([] {
           std::this_thread::sleep_for(std::chrono::milliseconds(requestMs +
                                                                  2 * progress::kEndPhaseMs));
         }));
  {
    std::ifstream in("/dev/null");
    std::ofstream out("/dev/null");
    ui::TerminalHost host(in, out);
    ui::SetHost(&host);
    Report("terminal host, progress dialog", WaitWith(false));
    Report("terminal host, silent run", WaitWith(true));
    ui::SetHost(nullptr);
  }
#ifdef ZENTREL_HAVE_QT
  {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ui::qt::QtHost host;
    ui::SetHost(&host);
    Report("Qt host (offscreen), progress dialog", WaitWith(false));
    ui::SetHost(nullptr);
  }
#endif
  return 0;
}
