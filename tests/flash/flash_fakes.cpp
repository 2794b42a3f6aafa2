#include "flash_fakes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "records/run_state.h"
#include "records/bios_image.h"

namespace zentrel::flashtest {

FakeFirmware* FakeFirmware::current_ = nullptr;

FakeFirmware::FakeFirmware() {
  static constexpr FlashServices kTable{&Open, &Close, &Zsbi, &Program, &Power, &Reboot, &Shutdown, &ReadRom};
  // Set before the table is installed, so a service call finds an instance; the destructor undoes
  // the two in reverse. One fake can be live at a time.
  current_ = this;
  previous_ = SetFlashServicesForTesting(&kTable);
}

FakeFirmware::~FakeFirmware() {
  SetFlashServicesForTesting(previous_);
  current_ = nullptr;
}

std::vector<std::string> FakeFirmware::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int FakeFirmware::Count(const std::string& call) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

void FakeFirmware::Log(const char* call) {
  std::lock_guard lock(current_->mutex_);
  current_->calls_.emplace_back(call);
}

bool FakeFirmware::Open() {
  Log("open");
  return current_->script.openSucceeds;
}
void FakeFirmware::Close() { Log("close"); }
bool FakeFirmware::Zsbi(uint8_t* code, uint16_t* word) {
  Log("zsbi");
  *code = 0;
  *word = 0;
  return current_->script.zsbiSucceeds;
}
bool FakeFirmware::Program() {
  Log("program");
  if (current_->script.duringProgramming) current_->script.duringProgramming();
  if (!current_->script.programSucceeds) return false;
  std::vector<uint8_t>& flash = current_->flash_;
  flash.assign(RomInfo.data, RomInfo.data + RomInfo.size);
  const bool keepBootBlock = (ProgramFlags & flags::kKeepBootBlock) != 0;
  const size_t written = keepBootBlock && flash.size() > 0x10000 ? flash.size() - 0x10000
                         : keepBootBlock                         ? 0
                                                                 : flash.size();
  std::memcpy(flash.data(), ImageRecord.data, written);
  if (current_->script.afterProgramming) current_->script.afterProgramming(flash);
  return true;
}
bool FakeFirmware::ReadRom(uint32_t physicalAddress, uint32_t length, uint8_t* destination) {
  Log("read");
  const std::vector<uint8_t>& flash = current_->flash_;
  const uint64_t offset = uint64_t{physicalAddress} - RomInfo.physicalAddress;
  if (!current_->script.readSucceeds || physicalAddress < RomInfo.physicalAddress || offset > flash.size() ||
      length > flash.size() - offset) {
    return false;
  }
  std::memcpy(destination, flash.data() + offset, length);
  RomInfo.romDataAddress = 0xDEAD;  // as the firmware's read stores the word it hands back
  return true;
}
bool FakeFirmware::Power() {
  Log("power");
  return current_->script.powerSucceeds;
}
bool FakeFirmware::Reboot() {
  Log("reboot");
  if (current_->script.onReboot) current_->script.onReboot();
  return true;
}
bool FakeFirmware::Shutdown() {
  Log("shutdown");
  return true;
}

VirtualClock::VirtualClock(std::chrono::microseconds realPause)
    : realPause_(realPause), previous_(platform::SetTickClockForTesting(this)) {}
VirtualClock::~VirtualClock() { platform::SetTickClockForTesting(previous_); }

void VirtualClock::Sleep(uint32_t ms) {
  // Time moves on before the thread gives way, so other threads see the new tick during the pause.
  now_.fetch_add(ms);
  if (realPause_.count() > 0) {
    std::this_thread::sleep_for(realPause_);
  } else {
    std::this_thread::yield();
  }
}

void RecordingProgress::Record(const char* what, int value) {
  calls.push_back({what, value, platform::GetTickCount(), *pumps_});
}
void RecordingProgress::Show(bool visible) {
  shown = visible;
  Record("show", visible ? 1 : 0);
}
void RecordingProgress::SetPos(int position) { Record("pos", position); }
void RecordingProgress::StepIt() {
  steps.fetch_add(1);
  Record("step", 0);
}
void RecordingProgress::Repaint() { Record("repaint", 0); }

bool RecordingPage::PumpOneMessage(bool mainWindowOnly) {
  ++pumps;
  if (mainWindowOnly) ++mainWindowPumps;
  if (messages.empty()) return false;
  auto message = std::move(messages.front());
  // The message leaves the queue before it runs, so a handler that pumps again does not run itself
  // twice.
  messages.pop_front();
  message();
  return true;
}

// Measures real time, so a virtual clock standing still cannot hang it. Gives up with false after
// about 30 seconds.
bool WaitUntil(const std::function<bool()>& predicate) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > guard) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace zentrel::flashtest
