// flash.sys as a kernel-mode driver, loaded by the system's service manager into wine's
// driver host and reached through \\.\flash: every answer here comes back from the
// driver's own IRP dispatch, since nothing else serves that device.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/kernel/flash_requests.h"
#include "driver/kernel/request_table.h"
#include "platform/device/flash_codec.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"

#include <windows.h>

namespace zentrel {
namespace {

namespace codec = flash_codec;

const wchar_t kParametersKey[] = L"SYSTEM\\CurrentControlSet\\Services\\flash\\Parameters";

// A whole path of the system's own spelling, as the updater writes it for the driver.
std::wstring Wide(const std::string& text) {
  return std::filesystem::absolute(text).make_preferred().wstring();
}

// The driver installed as the service "flash" for the test's span, and removed after.
class KernelDriverTest : public ::testing::Test {
 public:
  void SetUp() override {
    manager_ = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr) << ::GetLastError();
    const std::wstring image = Wide(testing::BinDir() + "kernel/flash.sys");
    ASSERT_TRUE(std::filesystem::exists(image));
    service_ = ::CreateServiceW(manager_, L"flash", L"flash", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(service_, nullptr) << "a service of that name is left over: " << ::GetLastError();
  }

  void TearDown() override {
    if (service_) {
      SERVICE_STATUS status;
      ::ControlService(service_, SERVICE_CONTROL_STOP, &status);
      EXPECT_TRUE(::DeleteService(service_)) << ::GetLastError();
      ::CloseServiceHandle(service_);
    }
    if (manager_) ::CloseServiceHandle(manager_);
  }

  void NameMachineFolder(const std::wstring& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kParametersKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    const auto bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(::RegSetValueExW(key, L"MachineFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                               bytes),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
  }

  // The driver host may still be starting the prefix's own drivers the first time,
  // and then answers with a time-out although the driver started: one more try.
  bool Start() {
    if (::StartServiceW(service_, 0, nullptr)) return true;
    if (::GetLastError() != ERROR_SERVICE_REQUEST_TIMEOUT) return false;
    SERVICE_STATUS status;
    if (::QueryServiceStatus(service_, &status) && status.dwCurrentState == SERVICE_RUNNING) return true;
    return ::StartServiceW(service_, 0, nullptr) || ::GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
  }

  // Stops the driver and waits until the service manager says it has stopped.
  bool Stop() {
    SERVICE_STATUS status;
    if (!::ControlService(service_, SERVICE_CONTROL_STOP, &status)) return false;
    for (int i = 0; i < 1000; ++i) {
      if (!::QueryServiceStatus(service_, &status)) return false;
      if (status.dwCurrentState == SERVICE_STOPPED) return true;
      ::Sleep(10);
    }
    return false;
  }

  static HANDLE OpenDevice() {
    return ::CreateFileW(L"\\\\.\\flash", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }

  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
};

// Sends one frame; the reply frame, or nothing with the system's error in *error.
bool Exchange(HANDLE device, const std::vector<uint8_t>& frame, std::vector<uint8_t>* reply, DWORD* error,
              DWORD code = ZENTREL_IOCTL_FLASH_FRAME) {
  reply->assign(4096, 0);
  DWORD got = 0;
  if (!::DeviceIoControl(device, code, const_cast<uint8_t*>(frame.data()), static_cast<DWORD>(frame.size()),
                         reply->data(), static_cast<DWORD>(reply->size()), &got, nullptr)) {
    *error = ::GetLastError();
    return false;
  }
  reply->resize(got);
  return true;
}

bool DecodeWholeReply(const std::vector<uint8_t>& frame, codec::Reply* reply) {
  codec::Header header;
  if (!codec::DecodeHeader(frame.data(), static_cast<uint32_t>(frame.size()), &header)) return false;
  if (header.kind != codec::Kind::Reply || header.bodyLength + codec::kHeaderSize != frame.size()) return false;
  return codec::DecodeReply(frame.data() + codec::kHeaderSize, header.bodyLength, reply);
}

// One request in a frame through DeviceIoControl, and its answer.
request_table::Answered SendFrame(HANDLE device, const request_table::Sent& sent) {
  std::vector<uint8_t> frame = request_table::FrameOf(sent);
  std::vector<uint8_t> reply(frame.size() + 1024);
  DWORD got = 0;
  request_table::Answered answered;
  if (!::DeviceIoControl(device, ZENTREL_IOCTL_FLASH_FRAME, frame.data(), static_cast<DWORD>(frame.size()),
                         reply.data(), static_cast<DWORD>(reply.size()), &got, nullptr)) {
    ADD_FAILURE() << "DeviceIoControl failed: " << ::GetLastError();
    return answered;
  }
  reply.resize(got);
  EXPECT_TRUE(request_table::AnswerOf(sent, reply, &answered)) << "no reply frame";
  return answered;
}

// The table's requests through the service manager, \\.\flash and DeviceIoControl into
// the driver wine's driver host loaded.
class KernelRunner : public request_table::Runner {
 public:
  explicit KernelRunner(KernelDriverTest* test) : test_(test) {}
  bool Start(const std::string& folder) override {
    test_->NameMachineFolder(Wide(folder));
    startError_.clear();
    if (!test_->Start()) {
      startError_ = "the service did not start, error " + std::to_string(::GetLastError());
      return false;
    }
    device_ = KernelDriverTest::OpenDevice();
    EXPECT_NE(device_, INVALID_HANDLE_VALUE) << ::GetLastError();
    return device_ != INVALID_HANDLE_VALUE;
  }
  std::string StartError() const override { return startError_; }
  request_table::Answered Send(const request_table::Sent& sent) override { return SendFrame(device_, sent); }
  void Stop() override {
    if (device_ != INVALID_HANDLE_VALUE) ::CloseHandle(device_);
    device_ = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(test_->Stop()) << ::GetLastError();
  }
  std::string FolderText(const std::string& folder) const override {
    std::string text = std::filesystem::absolute(folder).make_preferred().string();
    if (text.back() != '\\') text += '\\';
    return text;
  }

 private:
  KernelDriverTest* test_;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  std::string startError_;
};

// Each case of the table in a machine folder of its own, the driver started on it and
// stopped after: the answers are the Linux module's (request_table_test.cpp holds both
// to the same table), the ROM file replaced through the kernel's own file calls.
TEST_F(KernelDriverTest, TheTablesRequestsGetTheTablesAnswers) {
  testing::TempFolder machines;
  int index = 0;
  for (const request_table::Case& c : request_table::Table()) {
    KernelRunner runner(this);
    request_table::RunCase(c, runner, machines / ("machine-" + std::to_string(index++)));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The largest ROM the firmware describes, read whole and programmed from an image buffer
// of the ROM's size and 2 MiB: frames of several MiB each way through the driver host.
TEST_F(KernelDriverTest, TheLargestRomIsReadAndProgrammedInFramesOfItsSize) {
  constexpr uint32_t kBlocks = 65;
  constexpr uint32_t kSize = kBlocks * 0x10000;
  testing::TempFolder machine;
  request_table::WriteMachine(machine.path(), "");
  const std::vector<uint8_t> rom = request_table::PatternRom(kBlocks, 1);
  std::ofstream(machine / "rom.bin", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
  KernelRunner runner(this);
  ASSERT_TRUE(runner.Start(machine.path()));

  const request_table::Answered copy = runner.Send(request_table::ReadRomRequest(0u - kSize, kSize, kSize));
  ASSERT_TRUE(copy.succeeded);
  EXPECT_EQ(copy.reply.Ah(), 0);
  EXPECT_TRUE(copy.buffers[0] == rom);

  std::vector<uint8_t> image = request_table::PatternRom(kBlocks, 2);
  image.resize(kSize + 2 * 1024 * 1024, 0xFF);
  const request_table::Sent program = request_table::ProgramRequest(1, image, kSize);
  const request_table::Answered programmed = runner.Send(program);
  runner.Stop();
  ASSERT_TRUE(programmed.succeeded);
  EXPECT_EQ(programmed.reply.Status, 0u);
  EXPECT_EQ(programmed.reply.Ah(), 0);
  EXPECT_TRUE(request_table::ReadFileBytes(machine / "rom.bin") == std::vector<uint8_t>(image.begin(), image.begin() + kSize));
}

// The folder the driver runs on cannot be taken from under it: it holds it open without
// delete sharing, so that the folder keeps its name and its files are the ones served.
TEST_F(KernelDriverTest, TheMachineFolderCannotBeMovedWhileTheDriverRuns) {
  testing::TempFolder machines;
  const std::string folder = machines / "machine";
  request_table::WriteMachine(folder, "");
  KernelRunner runner(this);
  ASSERT_TRUE(runner.Start(folder));
  const BOOL moved = ::MoveFileExA(folder.c_str(), (folder + ".first").c_str(), 0);
  const DWORD error = ::GetLastError();
  runner.Stop();
  EXPECT_FALSE(moved) << "the folder left its name while the driver held it";
  EXPECT_TRUE(moved || error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) << error;
  EXPECT_TRUE(std::filesystem::exists(folder + "/rom.bin"));
  // It was the driver's hold: once it has stopped, the folder moves.
  EXPECT_TRUE(::MoveFileExA(folder.c_str(), (folder + ".first").c_str(), 0)) << ::GetLastError();
}

// Callers at once, each through a handle of its own: the driver answers one frame at a
// time, so each programming request made from the ROM it read either writes its whole
// image or is refused because another caller's write came between; the ROM is then
// the image of one caller whose write went through, and events.log holds whole lines.
TEST_F(KernelDriverTest, CallersAtOnceAreAnsweredOneAtATime) {
  testing::TempFolder machine;
  request_table::WriteMachine(machine.path(), "[FAULTS]\nPROGRAM_MS=20\n");
  KernelRunner runner(this);
  ASSERT_TRUE(runner.Start(machine.path()));
  constexpr int kCallers = 4;
  struct Result {
    request_table::Answered read;
    request_table::Answered program;
  };
  std::vector<Result> results(kCallers);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&results, i] {
      HANDLE device = KernelDriverTest::OpenDevice();
      if (device == INVALID_HANDLE_VALUE) return;
      results[i].read = SendFrame(device, request_table::ReadRomRequest(request_table::kPhysical, request_table::kRomSize,
                                                                         request_table::kRomSize));
      results[i].program = SendFrame(device, request_table::ProgramRequest(1, request_table::PatternRom(request_table::kBlocks,
                                                                                                       static_cast<uint8_t>(10 + i))));
      ::CloseHandle(device);
    });
  }
  for (std::thread& caller : callers) caller.join();
  runner.Stop();

  const std::vector<uint8_t> rom = request_table::ReadFileBytes(machine / "rom.bin");
  int written = 0;
  bool romIsAWrittenImage = false;
  for (int i = 0; i < kCallers; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(results[i].read.succeeded);
    const request_table::Answered& program = results[i].program;
    if (program.succeeded) {
      EXPECT_EQ(program.reply.Ah(), 0);
      ++written;
      romIsAWrittenImage |= rom == request_table::PatternRom(request_table::kBlocks, static_cast<uint8_t>(10 + i));
    } else {
      EXPECT_EQ(program.error, static_cast<uint32_t>(ERROR_REVISION_MISMATCH));
    }
  }
  EXPECT_GE(written, 1);
  EXPECT_TRUE(romIsAWrittenImage);
  const std::vector<std::string> lines = request_table::ReadLines(machine / "events.log");
  // A read's line, and a programming run's and its answer's (or its refusal's).
  EXPECT_EQ(lines.size(), static_cast<size_t>(kCallers * 3));
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.rfind("request title=", 0) == 0 || line.rfind("program ecx=0x1 length=262144 ", 0) == 0) << line;
  }
}

// Another program holds the ROM file open without sharing its deletion: the flushed
// replacement cannot be renamed over it, so the ROM stays as it was, the request says
// so (AH 0x88, the part unchanged) and the temporary file is removed again.
TEST_F(KernelDriverTest, AReplacementThatCannotBeRenamedLeavesTheRomAndNoTemporaryFile) {
  testing::TempFolder machines;
  const std::string folder = machines / "machine";
  request_table::WriteMachine(folder, "");
  KernelRunner runner(this);
  ASSERT_TRUE(runner.Start(folder));
  HANDLE held = ::CreateFileA((folder + "/rom.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << ::GetLastError();
  const request_table::Answered answered =
      runner.Send(request_table::ProgramRequest(1, request_table::PatternRom(request_table::kBlocks, 2)));
  ::CloseHandle(held);
  runner.Stop();
  ASSERT_TRUE(answered.succeeded);
  EXPECT_EQ(answered.reply.Status, 0u);
  EXPECT_EQ(answered.reply.Ah(), 0x88);
  EXPECT_TRUE(request_table::ReadFileBytes(folder + "/rom.bin") == request_table::PatternRom(request_table::kBlocks, 1));
  EXPECT_FALSE(std::filesystem::exists(folder + "/rom.bin.zentrel-new"));
  const std::vector<std::string> lines = request_table::ReadLines(folder + "/events.log");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find(" ah=0x88 written=0 "), std::string::npos) << lines.front();
  EXPECT_NE(lines.front().find(" rom=unchanged error=the ROM file "), std::string::npos) << lines.front();
  EXPECT_NE(lines.front().find("rom.bin could not be replaced"), std::string::npos) << lines.front();
}

// A link planted at a machine file's name is not followed: the driver neither appends
// to nor reads through it, whatever it points at. (Wine's driver host does not follow
// the links its own calls make in any case; on Windows the driver's check of the opened
// file's attributes is what refuses them.)
TEST_F(KernelDriverTest, ALinkAtAMachineFilesNameIsNotFollowed) {
  testing::TempFolder machines;
  const std::string folder = machines / "machine";
  const std::string elsewhere = machines / "elsewhere.log";
  request_table::WriteMachine(folder, "");
  std::ofstream(elsewhere, std::ios::binary) << "kept\n";
  if (!::CreateSymbolicLinkA((folder + "\\events.log").c_str(), elsewhere.c_str(), 0)) {
    GTEST_SKIP() << "this system makes no symbolic links: " << ::GetLastError();
  }
  KernelRunner runner(this);
  ASSERT_TRUE(runner.Start(folder));
  const request_table::Answered answered = runner.Send(request_table::ReadRomRequest(
      request_table::kPhysical, request_table::kRomSize, request_table::kRomSize));
  runner.Stop();
  EXPECT_TRUE(answered.succeeded);
  EXPECT_EQ(answered.reply.Ah(), 0) << "the request is answered all the same";
  EXPECT_EQ(request_table::ReadLines(elsewhere), std::vector<std::string>{"kept"});

  // A ROM file that is a link to a ROM elsewhere is no ROM of this machine's.
  const std::string otherRom = machines / "other.bin";
  std::filesystem::rename(folder + "/rom.bin", otherRom);
  ASSERT_TRUE(::CreateSymbolicLinkA((folder + "\\rom.bin").c_str(), otherRom.c_str(), 0)) << ::GetLastError();
  EXPECT_FALSE(runner.Start(folder));
}

// A driver without a machine to emulate would pretend to update this one.
TEST_F(KernelDriverTest, WithoutAMachineToEmulateTheDriverDoesNotStart) {
  testing::TempFolder machines;
  struct Case {
    const char* what;
    bool named;       // the registry names the folder
    const char* ini;  // the folder's machine.ini; nullptr: no folder there
    const char* rom;  // the ROM file to leave there; nullptr: the table's
  };
  const Case cases[] = {
      {"no folder named", false, nullptr, nullptr},
      {"a folder that is not there", true, nullptr, nullptr},
      {"a folder without its ROM file", true, "[MACHINE]\nROM=other.bin\n", nullptr},
      {"a ROM that is not whole blocks of 64 KiB", true, "", "not a ROM"},
      {"a machine that names a flash chip, which the kernel does not reach", true, "[FLASH]\nBACKEND=flashrom\n",
       nullptr},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = machines / ("machine-" + std::to_string(index++));
    if (c.ini) {
      request_table::WriteMachine(folder, c.ini);
      if (c.rom) std::ofstream(folder + "/rom.bin", std::ios::binary | std::ios::trunc) << c.rom;
    }
    if (c.named) NameMachineFolder(Wide(folder));
    EXPECT_FALSE(Start());
    SERVICE_STATUS status;
    ASSERT_TRUE(::QueryServiceStatus(service_, &status));
    EXPECT_NE(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    HANDLE device = OpenDevice();
    EXPECT_EQ(device, INVALID_HANDLE_VALUE);
    if (device != INVALID_HANDLE_VALUE) ::CloseHandle(device);
  }
}

TEST_F(KernelDriverTest, FramesReachTheDriverThroughItsDispatchAndItsAnswersComeBack) {
  testing::TempFolder machine;
  request_table::WriteMachine(machine.path(), "");
  NameMachineFolder(Wide(machine.path()));
  ASSERT_TRUE(Start()) << ::GetLastError();
  HANDLE device = OpenDevice();
  ASSERT_NE(device, INVALID_HANDLE_VALUE) << ::GetLastError();

  std::vector<uint8_t> frame(codec::kHeaderSize), answer;
  DWORD error = 0;
  ASSERT_EQ(codec::EncodeOpen(frame.data(), static_cast<uint32_t>(frame.size())), codec::kHeaderSize);
  ASSERT_TRUE(Exchange(device, frame, &answer, &error)) << error;
  codec::Reply reply;
  ASSERT_TRUE(DecodeWholeReply(answer, &reply));
  EXPECT_EQ(reply.succeeded, 1u) << "the device may be used";

  // A request it does not serve is refused in the reply, as the Linux module refuses one.
  const uint8_t input[4] = {1, 2, 3, 4};
  codec::Request request = {};
  request.code = 0x7FFF0000u;
  request.inSize = sizeof input;
  request.input = input;
  frame.assign(codec::RequestFrameSize(request), 0);
  ASSERT_EQ(codec::EncodeRequest(request, frame.data(), static_cast<uint32_t>(frame.size())), frame.size());
  ASSERT_TRUE(Exchange(device, frame, &answer, &error)) << error;
  ASSERT_TRUE(DecodeWholeReply(answer, &reply));
  EXPECT_EQ(reply.succeeded, 0u);
  EXPECT_EQ(reply.error, static_cast<uint32_t>(ERROR_INVALID_FUNCTION));

  // What is not a whole frame, and another control code, end in the system's errors.
  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
    DWORD code;
    DWORD error;
  };
  const std::vector<uint8_t> cut(frame.begin(), frame.end() - 1);
  std::vector<uint8_t> garbled = frame;
  garbled[0] ^= 0xFF;
  const Case cases[] = {
      {"a frame cut short", cut, ZENTREL_IOCTL_FLASH_FRAME, ERROR_INVALID_PARAMETER},
      {"a wrong magic", garbled, ZENTREL_IOCTL_FLASH_FRAME, ERROR_INVALID_PARAMETER},
      {"another control code", frame, ZENTREL_IOCTL_FLASH_FRAME + 4, ERROR_INVALID_FUNCTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Exchange(device, c.frame, &answer, &error, c.code));
    EXPECT_EQ(error, c.error);
  }
  // A reply that does not fit the caller's room is not written past it.
  DWORD got = 0;
  uint8_t small[8] = {};
  EXPECT_FALSE(::DeviceIoControl(device, ZENTREL_IOCTL_FLASH_FRAME, frame.data(), static_cast<DWORD>(frame.size()),
                                 small, sizeof small, &got, nullptr));
  ::CloseHandle(device);

  // Stopping runs the driver's unload, which takes the device away.
  SERVICE_STATUS status;
  ASSERT_TRUE(::ControlService(service_, SERVICE_CONTROL_STOP, &status)) << ::GetLastError();
  device = OpenDevice();
  EXPECT_EQ(device, INVALID_HANDLE_VALUE);
  if (device != INVALID_HANDLE_VALUE) ::CloseHandle(device);
}

}  // namespace
}  // namespace zentrel
