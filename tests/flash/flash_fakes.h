// Stand-ins for driving the flash sequence without a machine: a firmware whose answers
// are scripted and whose calls are counted, a clock whose time moves only when someone
// sleeps, and a page that records its progress dialog and dispatches scripted messages.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "flash/flash_services.h"
#include "platform/host/sync_event.h"
#include "support/fake_page_context.h"

namespace zentrel::flashtest {

struct FirmwareScript {
  bool openSucceeds = true;
  bool zsbiSucceeds = true;
  bool programSucceeds = true;
  bool powerSucceeds = true;
  bool readSucceeds = true;
  // Runs on the worker thread inside the programming request, before it answers.
  std::function<void()> duringProgramming;
  // Changes what the flash holds after a successful programming request (a byte the
  // part did not take), before it is read back.
  std::function<void(std::vector<uint8_t>& flash)> afterProgramming;
  // Runs when the restart is requested.
  std::function<void()> onReboot;
};

// Installs itself as the flash services for its lifetime. Set the script before the
// sequence runs.
class FakeFirmware {
 public:
  FakeFirmware();
  ~FakeFirmware();
  FakeFirmware(const FakeFirmware&) = delete;
  FakeFirmware& operator=(const FakeFirmware&) = delete;

  // "open", "close", "zsbi", "program", "read", "power", "reboot", "shutdown", in call order.
  std::vector<std::string> Calls() const;
  int Count(const std::string& call) const;

  FirmwareScript script;

 private:
  static void Log(const char* call);
  static bool Open();
  static void Close();
  static bool Zsbi(uint8_t* code, uint16_t* word);
  static bool Program();
  static bool Power();
  static bool Reboot();
  static bool Shutdown();
  static bool ReadRom(uint32_t physicalAddress, uint32_t length, uint8_t* destination);

  static FakeFirmware* current_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  // The flash part: RomInfo's copy until a programming request writes the image over
  // it, keeping the top 64 KiB unless ProgramFlags asks for the boot block.
  std::vector<uint8_t> flash_;
  const FlashServices* previous_;
};

// Time stands still until a thread sleeps; a sleep moves it on at once. With a real
// pause, each sleep also takes that much real time, so that threads waiting for real
// work (a driver's) do not spin meanwhile.
class VirtualClock : public platform::TickClock {
 public:
  explicit VirtualClock(std::chrono::microseconds realPause = std::chrono::microseconds(0));
  ~VirtualClock() override;
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;
  uint32_t Now() override { return now_.load(); }
  void Sleep(uint32_t ms) override;

 private:
  std::chrono::microseconds realPause_;
  std::atomic<uint32_t> now_{0xFFFFF000u};  // near the wrap, as after 49 days of uptime
  platform::TickClock* previous_;
};

// One call on the progress dialog, with the clock and the number of pumped passes at
// that moment.
struct ProgressCall {
  std::string what;  // "show", "pos", "step", "repaint"
  int value = 0;     // show: 1/0; pos: the position
  uint32_t tick = 0;
  int pumpsBefore = 0;
  bool operator==(const ProgressCall& other) const { return what == other.what && value == other.value; }
};

class RecordingProgress : public ProgressView {
 public:
  explicit RecordingProgress(const int* pumpCounter) : pumps_(pumpCounter) {}
  void Show(bool visible) override;
  void SetPos(int position) override;
  void StepIt() override;
  void Repaint() override;

  std::vector<ProgressCall> calls;
  std::atomic<int> steps{0};  // read by the worker thread
  bool shown = false;

 private:
  void Record(const char* what, int value);
  const int* pumps_;
};

// A page whose progress dialog records its calls and whose message queue holds
// scripted messages, one dispatched per pump.
class RecordingPage : public fakes::FakePageContext {
 public:
  ProgressView& Progress() override { return recordingProgress; }
  bool PumpOneMessage(bool mainWindowOnly) override;
  void RepaintPage() override { ++pageRepaints; }
  void UpdateData() override { ++updates; }

  int pumps = 0;                  // every pass
  int mainWindowPumps = 0;        // passes filtered to the main window
  int pageRepaints = 0;
  int updates = 0;
  RecordingProgress recordingProgress{&pumps};
  std::deque<std::function<void()>> messages;
};

// Waits (in real time, for at most a generous guard) until the predicate holds.
bool WaitUntil(const std::function<bool()>& predicate);

}  // namespace zentrel::flashtest
