// The table of requests and answers (request_table.h) run against the Linux module and
// against the kernel driver's request core, each in a machine folder of its own: each
// must give the table's answer, and both the same records, buffers, events.log lines
// and ROM file.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/emulated_driver.h"
#include "driver/kernel/frame_service.h"
#include "platform/device/driver_address.h"
#include "posix_machine_files.h"
#include "request_table.h"
#include "support/temp_folder.h"

namespace zentrel::request_table {
namespace {

// The Linux module, with the caller's buffers registered at the table's addresses.
class ModuleRunner : public Runner {
 public:
  bool Start(const std::string& folder) override {
    driver::DriverOptions options;
    options.sleep = [](uint32_t) {};
    // The driver of the previous start goes first, as a restarted service's would.
    driver_.reset();
    startError_.clear();
    driver_ = driver::StartEmulatedDriver(folder, memory_, options, &startError_);
    return driver_ != nullptr;
  }
  std::string StartError() const override { return startError_; }
  Answered Send(const Sent& sent) override {
    Answered answered;
    answered.buffers = sent.buffers;
    for (size_t i = 0; i < answered.buffers.size(); ++i) {
      std::vector<uint8_t>& bytes = answered.buffers[i];
      if (bytes.empty()) continue;
      EXPECT_TRUE(platform::RegisterDriverBufferAt(bytes.data(), bytes.size(), BufferAddress(static_cast<uint32_t>(i))));
    }
    uint8_t record[sizeof(DriverRequest)];
    uint8_t reply[sizeof(DriverRequest)] = {};
    EncodeRecord(sent.record, record);
    uint32_t returned = 0;
    answered.succeeded = driver_->HandleIoControl(driver::DeviceFlavour::Nt, sent.code, record, sent.inSize, reply,
                                                  sent.outSize, &returned, &answered.error);
    if (answered.succeeded) answered.reply = DecodeRecord<DriverRequest>(reply);
    for (std::vector<uint8_t>& bytes : answered.buffers) {
      if (!bytes.empty()) platform::UnregisterDriverBuffer(bytes.data());
    }
    return answered;
  }
  void Stop() override { driver_.reset(); }
  std::string FolderText(const std::string& folder) const override { return folder + "/"; }

 private:
  driver::ProcessDriverMemory memory_;
  std::unique_ptr<driver::EmulatedDriver> driver_;
  std::string startError_;
};

// The kernel driver's core, each request a frame of the flash codec as the kernel
// glue hands it over.
class CoreRunner : public Runner {
 public:
  bool Start(const std::string& folder) override {
    startError_.clear();
    if (!files_.Open(folder)) {
      startError_ = "the machine folder cannot be opened";
      return false;
    }
    char reason[512] = {};
    uint32_t startMs = 0;
    const bool started = ZentrelStartMachine(files_.Files(), reason, sizeof reason, &startMs) == 1;
    if (!started) startError_ = reason;
    return started;
  }
  std::string StartError() const override { return startError_; }
  Answered Send(const Sent& sent) override {
    std::vector<uint8_t> frame = FrameOf(sent);
    std::vector<uint8_t> reply(frame.size() + 1024);
    const uint32_t length = ZentrelServeFlashFrame(frame.data(), static_cast<uint32_t>(frame.size()), reply.data(),
                                                   static_cast<uint32_t>(reply.size()));
    reply.resize(length);
    Answered answered;
    EXPECT_TRUE(AnswerOf(sent, reply, &answered)) << "no reply frame";
    return answered;
  }
  void Stop() override {
    EXPECT_EQ(files_.outstanding, 0) << "the core keeps memory between requests";
    files_.Close();
  }
  std::string FolderText(const std::string& folder) const override { return folder + "/"; }

 private:
  kernel_testing::PosixMachineFiles files_;
  std::string startError_;
};

void ExpectSameOutcome(const Outcome& module, const Outcome& core) {
  EXPECT_EQ(core.started, module.started);
  EXPECT_EQ(core.answered.succeeded, module.answered.succeeded);
  EXPECT_EQ(core.answered.error, module.answered.error);
  uint8_t a[sizeof(DriverRequest)], b[sizeof(DriverRequest)];
  EncodeRecord(module.answered.reply, a);
  EncodeRecord(core.answered.reply, b);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "the reply records differ";
  EXPECT_TRUE(core.answered.buffers == module.answered.buffers) << "the buffers differ";
  EXPECT_EQ(core.events, module.events);
  EXPECT_TRUE(core.rom == module.rom) << "the ROM files differ";
}

TEST(RequestTableTest, TheLinuxModuleAndTheKernelDriversCoreGiveTheTablesAnswers) {
  for (const Case& c : Table()) {
    SCOPED_TRACE(c.what);
    testing::TempFolder moduleMachine("zentrel-module");
    testing::TempFolder coreMachine("zentrel-core");
    ModuleRunner module;
    CoreRunner core;
    const Outcome fromModule = RunCase(c, module, moduleMachine.path());
    const Outcome fromCore = RunCase(c, core, coreMachine.path());
    ExpectSameOutcome(fromModule, fromCore);
  }
}

}  // namespace
}  // namespace zentrel::request_table
