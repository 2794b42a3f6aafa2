// The run dispatch in this process, with the real flash.sys brought up through the
// service manager on an emulated notebook (on Windows the kernel driver, through the
// system's service manager): the bring-up with its retries, the device
// and support checks, the unattended road with its keep masks and its refusal after a
// failed start, the interactive road's conditions, the teardown and the debug lines.
#include "program/run_dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/run_options.h"
#include "records/run_state.h"
#include "firmware/driver_service.h"
#include "firmware/request_channel.h"
#include "platform/device/device_table.h"
#include "platform/win32api/message_box.h"
#include "platform/win32api/platform_version.h"
#include "platform/device/service_manager.h"
#include "platform/host/user.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "tools/rom_builder.h"
#include "support/program_file.h"

namespace zentrel::ui {
namespace {

namespace fs = std::filesystem;

class RunDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    platform::ResetServiceManagerForTesting();
    platform::SetAdministratorForTesting(true);
    StoreDefaultOptions();
    programDir_ = folder_ / "program";
    fs::create_directories(programDir_);
    fs::copy_file(testing::BuiltDriverFile(), programDir_ + "/" + kDriverFileName);
    RunOptions.programDir = programDir_ + "/";
    std::snprintf(RunOptions.exeName, sizeof RunOptions.exeName, "update");
    RunOptions.settingsPath = RunOptions.programDir + "setting.ini";
    RunOptions.autoFlash = 1;
#ifndef _WIN32
    // The emulated service changes state at once; the system's driver host takes its
    // time, so there the service's own pauses between polls stay.
    service_.sleeper = [](uint32_t) {};
#endif
  }
  void TearDown() override {
    CloseFlashDevice();
    service_.CloseDevice();
    RemoveLeftService();
    platform::ResetServiceManagerForTesting();
    platform::SetAdministratorForTesting(std::nullopt);
    platform::SetPlatformIdForTesting(std::nullopt);
    SetMainWnd(nullptr);
  }

  // Writes the machine; the program file "update" is the machine's new image.
  void MakeMachine(const std::function<void(tools::MachineSpec&)>& change = {}) {
    tools::MachineSpec machineSpec;
    machineSpec.rom = tools::DefaultRomSpec(layout::Kind::Corvane);
    if (change) change(machineSpec);
    std::string error;
    ASSERT_TRUE(tools::WriteMachineFolder(MachineDir(), machineSpec, &error)) << error;
    ASSERT_TRUE(testing::WriteProgramFileOf(MachineDir() + "/new.bin", programDir_ + "/update"));
    originalRom_ = testing::ReadTextFile(MachineDir() + "/rom.bin");
  }

  void Dispatch() {
    RunDispatch(service_, [this](uint32_t ms) { waits_.push_back(ms); });
  }

  std::string MachineDir() const { return folder_ / "machine"; }
  std::string Events() const { return testing::ReadTextFile(MachineDir() + "/events.log"); }
  bool EventSeen(const std::string& start) const { return ("\n" + Events()).find("\n" + start) != std::string::npos; }
  bool RomUnchanged() const { return testing::ReadTextFile(MachineDir() + "/rom.bin") == originalRom_; }
  static bool ServiceRegistered() {
    platform::SC_HANDLE manager = platform::OpenSCManagerA(nullptr, nullptr, platform::SC_MANAGER_ALL_ACCESS);
    platform::SC_HANDLE service = platform::OpenServiceA(manager, kDriverServiceName, platform::SERVICE_ALL_ACCESS);
    if (service) platform::CloseServiceHandle(service);
    if (manager) platform::CloseServiceHandle(manager);
    return service != nullptr;
  }

  // A run that ends before its teardown leaves the driver's service running; the system's
  // services outlive this process, and the next test's machine is another.
  static void RemoveLeftService() {
    platform::SC_HANDLE manager = platform::OpenSCManagerA(nullptr, nullptr, platform::SC_MANAGER_ALL_ACCESS);
    platform::SC_HANDLE service = platform::OpenServiceA(manager, kDriverServiceName, platform::SERVICE_ALL_ACCESS);
    if (service) {
      platform::SERVICE_STATUS status{};
      platform::ControlService(service, platform::SERVICE_CONTROL_STOP, &status);
      platform::DeleteService(service);
      platform::CloseServiceHandle(service);
    }
    if (manager) platform::CloseServiceHandle(manager);
  }

  TestHost host_;
  testing::TempFolder folder_{"zentrel-dispatch"};
  testing::ScopedSystemRoot root_;
  testing::ScopedEnvironment machineVariable_{"ZENTREL_MACHINE", folder_ / "machine"};
  testing::ScopedEnvironment debugVariable_{"ZENTREL_DEBUG", "1"};
  std::string programDir_;
  std::string originalRom_;
  CDriverService service_;
  std::vector<uint32_t> waits_;
};

// Eleven attempts, then the reason where the run can tell it: a driver file that is not
// beside the program, a user without the rights to start it, else the plain failure.
TEST_F(RunDispatchTest, ADriverThatWillNotStartIsTriedElevenTimes) {
  fs::create_directories(programDir_ + "/broken");
  testing::WriteTextFile(programDir_ + "/broken/" + kDriverFileName, "not a driver module\n");
  const std::string missing = std::string(kDriverFileName) + " was not found beside " + programDir_ + "/missing/update";
  const std::string rights = kNeedsAdministratorText;
  struct Case {
    const char* name;
    const char* folder;
    bool administrator;
    int silent;
    int remote;
    int exitCode;
    bool boxShown;
    std::string text;  // in the box and, but for the plain failure, on standard error
    unsigned icon;
  };
  const std::vector<Case> cases = {
      {"administrator", "missing", true, 0, 0, 6, true, missing, MB_ICONWARNING},
      {"another user", "missing", false, 0, 0, 13, true, missing, MB_ICONWARNING},
      {"silent", "missing", true, 1, 0, 6, false, missing, 0},
      {"remote", "missing", false, 0, 1, 13, false, missing, 0},
      {"another user, a driver there", "broken", false, 0, 0, 13, true, rights, MB_ICONWARNING},
      {"silent user, a driver there", "broken", false, 1, 0, 13, false, rights, 0},
      {"administrator, a driver that fails", "broken", true, 0, 0, 6, true, "Open flash.sys Fail",
       MB_ICONINFORMATION},
  };
  for (const Case& c : cases) {
    ResetRunState();
    StoreDefaultOptions();
    RunOptions.programDir = programDir_ + "/" + c.folder + "/";
    std::snprintf(RunOptions.exeName, sizeof RunOptions.exeName, "update");
    RunOptions.silent = c.silent;
    RunOptions.remote = c.remote;
    platform::SetAdministratorForTesting(c.administrator);
    platform::ResetServiceManagerForTesting();
    waits_.clear();
    const size_t boxesBefore = host_.Boxes().size();
    ::testing::internal::CaptureStderr();
    Dispatch();
    const std::string debug = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(ExitCode, c.exitCode) << c.name;
    // Eleven attempts, a wait between each two and none after the last.
    EXPECT_EQ(waits_, std::vector<uint32_t>(10, 100)) << c.name;
    const bool said = c.text != "Open flash.sys Fail";
    EXPECT_EQ(debug.rfind("Init Driver\n", 0), 0u) << c.name << debug;
    EXPECT_EQ(debug.find("update: ") != std::string::npos, said) << c.name << debug;
    if (said) {
      EXPECT_TRUE(debug.ends_with("update: " + c.text + "\n")) << c.name << debug;
    }
    const std::vector<TestHost::Box> boxes(host_.Boxes().begin() + static_cast<long>(boxesBefore),
                                           host_.Boxes().end());
    ASSERT_EQ(boxes.size(), c.boxShown ? 1u : 0u) << c.name;
    if (c.boxShown) {
      EXPECT_EQ(boxes[0].text, c.text) << c.name;
      EXPECT_EQ(boxes[0].caption, "Zentrel Error");
      EXPECT_EQ(boxes[0].style, MB_OK | c.icon | MB_TOPMOST) << c.name;
      EXPECT_EQ(boxes[0].owner, nullptr);
    }
  }
}

TEST_F(RunDispatchTest, TheFirstAttemptThatWorksEndsTheRetries) {
  MakeMachine();
  RunOptions.silent = 1;
  Dispatch();
  EXPECT_TRUE(waits_.empty());
  EXPECT_EQ(ExitCode, 0);
}

TEST_F(RunDispatchTest, ADeviceThatDoesNotOpenStopsTheRunBeforeTheRomIsRead) {
  MakeMachine();  // an NT machine: its driver makes no device of the 9x flavour
  platform::SetPlatformIdForTesting(platform::VER_PLATFORM_WIN32_WINDOWS);
  ::testing::internal::CaptureStderr();
  Dispatch();
  const std::string debug = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ExitCode, 6);
  EXPECT_TRUE(RunStatus & status::kDeviceOpenFailed);
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, "Device Driver Open Fail !");
  EXPECT_EQ(host_.Boxes()[0].caption, "Zentrel Error");
  EXPECT_EQ(host_.Boxes()[0].style, MB_OK | MB_ICONWARNING | MB_TOPMOST);
  EXPECT_FALSE(EventSeen("request title=GetROMInfo"));
  EXPECT_FALSE(host_.WasCreated(102));
  EXPECT_EQ(debug, "Init Driver\n");
  // The run ends here, before the service would be removed.
  EXPECT_TRUE(ServiceRegistered());
}

TEST_F(RunDispatchTest, ARefusedSupportCheckEndsWith7WhateverTheQuietOptions) {
  MakeMachine([](tools::MachineSpec& machineSpec) { machineSpec.supported = false; });
  RunOptions.silent = 1;
  Dispatch();
  EXPECT_EQ(ExitCode, 7);
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, "Sorry! The BIOS can not support Zentrel!");
  EXPECT_FALSE(EventSeen("request title=GetROMInfo"));
  EXPECT_TRUE(RomUnchanged());
}

TEST_F(RunDispatchTest, AnUnattendedRunUpdatesAndRemovesTheService) {
  MakeMachine();
  RunOptions.silent = 1;
  ::testing::internal::CaptureStderr();
  Dispatch();
  const std::string debug = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ExitCode, 0);
  EXPECT_TRUE(EventSeen("program ecx=0x0 ")) << Events();
  EXPECT_FALSE(RomUnchanged());
  EXPECT_EQ(debug, "Init Driver\nInit Driver Done!\nClean Service now.\n");
  EXPECT_FALSE(ServiceRegistered());
  EXPECT_FALSE(platform::DeviceExists(kFlashDevicePath));
  // No window on this road, and nothing left to close at the end of the sequence.
  EXPECT_FALSE(host_.WasCreated(102));
  EXPECT_EQ(RunOptions.autoFlash, 0);
  EXPECT_TRUE(host_.Boxes().empty());
}

TEST_F(RunDispatchTest, UnattendedKeepAllKeepsTheBootBlockUnlessItIsToBeWritten) {
  struct Case {
    int writeBootBlock;
    bool bootBlockKept;
    const char* programLine;
  };
  for (const Case& c : {Case{0, true, "program ecx=0x0 "}, Case{1, false, "program ecx=0x1 "}}) {
    ResetRunState();
    StoreDefaultOptions();
    RunOptions.programDir = programDir_ + "/";
    std::snprintf(RunOptions.exeName, sizeof RunOptions.exeName, "update");
    RunOptions.autoFlash = 1;
    MakeMachine();
    fs::remove(MachineDir() + "/events.log");
    RunOptions.silent = 1;
    RunOptions.keepAll = 1;
    RunOptions.writeBootBlock = c.writeBootBlock;
    RunOptions.keepBootBlock = c.writeBootBlock ? 0 : 1;  // as /WB leaves it
    Dispatch();
    EXPECT_EQ(ExitCode, 0) << c.writeBootBlock;
    const uint32_t unattendedMask = flags::kKeepAllUnattended | flags::kKeepBbvl;
    EXPECT_EQ(ProgramFlags & unattendedMask, unattendedMask) << std::hex << ProgramFlags;
    EXPECT_EQ((ProgramFlags & flags::kKeepBootBlock) != 0, c.bootBlockKept) << std::hex << ProgramFlags;
    EXPECT_TRUE(EventSeen(c.programLine)) << Events();
  }
}

// Nothing that was not read or not allowed is flashed, on either road.
TEST_F(RunDispatchTest, AFailedStartKeepsBothRoadsFromLoadingAndFlashing) {
  struct Case {
    const char* name;
    int silent;
    const char* failRequest;
    bool password;
    uint32_t bit;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"silent, ROM description fails", 1, "GetROMInfo", false, status::kRomInfoFailed, 6},
      {"silent, ROM read fails", 1, "GetROMData", false, status::kRomInfoFailed, 6},
      // The caller learns that nothing was programmed: refused at start-up, in a window too.
      {"silent, wrong password", 1, "", true, status::kPasswordFailed, 7},
      {"interactive, ROM read fails", 0, "GetROMData", false, status::kRomInfoFailed, 6},
      {"interactive, wrong password", 0, "", true, status::kPasswordFailed, 7},
  };
  for (const Case& c : cases) {
    ResetRunState();
    StoreDefaultOptions();
    platform::ResetServiceManagerForTesting();
    RunOptions.programDir = programDir_ + "/";
    std::snprintf(RunOptions.exeName, sizeof RunOptions.exeName, "update");
    RunOptions.autoFlash = 1;
    RunOptions.silent = c.silent;
    MakeMachine([&](tools::MachineSpec& machineSpec) {
      machineSpec.failRequest = c.failRequest;
      if (c.password) machineSpec.setupPassword = "secret1";
    });
    fs::remove(MachineDir() + "/events.log");
    if (c.password) {
      RunOptions.verifyPassword = 1;
      host_.TypeWhenShown(134, 1009, "wrong");
      host_.ClickWhenShown(134, IDOK);
    }
    Dispatch();
    EXPECT_TRUE(RunStatus & c.bit) << c.name;
    EXPECT_EQ(ExitCode, c.exitCode) << c.name;
    EXPECT_EQ(RunOptions.imageLoaded, 0) << c.name;
    EXPECT_FALSE(EventSeen("request title=ZSBICheck")) << c.name << "\n" << Events();
    EXPECT_FALSE(EventSeen("program ")) << c.name;
    EXPECT_FALSE(host_.WasCreated(102)) << c.name;
    EXPECT_TRUE(RomUnchanged()) << c.name;
    EXPECT_FALSE(ServiceRegistered()) << c.name;
  }
}

TEST_F(RunDispatchTest, TheInteractiveRoadShowsTheMainWindowAsTheApplicationsOwn) {
  MakeMachine();
  host_.AnswerNextBox(IDCANCEL);  // the update question
  Dispatch();
  EXPECT_TRUE(host_.WasShown(102));
  ASSERT_FALSE(host_.Boxes().empty());
  // The question came from the General page inside the shown window.
  EXPECT_EQ(host_.Boxes()[0].ownerTemplate, 129u);
  EXPECT_EQ(ExitCode, 0);
  EXPECT_FALSE(EventSeen("program "));
  EXPECT_FALSE(ServiceRegistered());
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  // The options were applied before the window opened.
  EXPECT_TRUE(ProgramFlags & flags::kKeepDmi);

  // Without the automatic start the window stays until Exit, as the main window.
  ResetRunState();
  StoreDefaultOptions();
  RunOptions.programDir = programDir_ + "/";
  std::snprintf(RunOptions.exeName, sizeof RunOptions.exeName, "update");
  bool wasMain = false;
  host_.WhenShown(102, [&](CWnd& window) {
    wasMain = AfxGetMainWnd() == &window;
    host_input::Click(*window.GetDlgItem(IDCANCEL));
  });
  Dispatch();
  EXPECT_TRUE(wasMain);
  EXPECT_FALSE(ServiceRegistered());
}

// Remote alone takes the interactive road: the window opens and flashes by itself,
// and nothing asks.
TEST_F(RunDispatchTest, ARemoteRunOpensTheWindowAndAsksNothing) {
  MakeMachine();
  RunOptions.remote = 1;
  Dispatch();
  EXPECT_TRUE(host_.WasShown(102));
  EXPECT_TRUE(host_.Boxes().empty());
  EXPECT_EQ(ExitCode, 0);
  EXPECT_TRUE(EventSeen("program ecx=0x0 ")) << Events();
  EXPECT_FALSE(EventSeen("restart "));
  EXPECT_FALSE(RomUnchanged());
  EXPECT_FALSE(ServiceRegistered());
}

TEST_F(RunDispatchTest, AnotherRunningInstanceShowsNoWindow) {
  MakeMachine();
  RunOptions.alreadyRunning = 1;
  Dispatch();
  EXPECT_FALSE(host_.WasCreated(102));
  EXPECT_FALSE(EventSeen("program "));
  EXPECT_FALSE(ServiceRegistered());
}

}  // namespace
}  // namespace zentrel::ui
