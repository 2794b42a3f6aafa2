#include "startup/startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "startup/unusable_file.h"
#include "platform/win32api/message_box.h"
#include "platform/modules/module_path.h"
#include "platform/win32api/named_mutex.h"
#include "platform/win32api/registry_store.h"
#include "support/fake_page_context.h"
#include "support/temp_folder.h"

namespace zentrel {
namespace {

using zentrel::testing::ScopedSystemRoot;
using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

constexpr char kBootKey[] = "Software\\Corvane\\zentrel";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    // A program inside a folder of its own name: the folder must not be cut there.
    programDir_ = folder_ / "zentrel/bin/";
    std::filesystem::create_directories(programDir_);
    platform::SetModuleFileNameForTesting(programDir_ + "zentrel");
  }
  void TearDown() override {
    platform::SetModuleFileNameForTesting(std::nullopt);
    platform::SetApplicationName("zentrel");
  }

  StartupResult Start(const std::vector<std::string>& arguments) {
    ResetRunState();
    instanceLock_.Close();
    return RunStartup(arguments, instanceLock_);
  }

  bool SomeoneHoldsTheLock() {
    platform::NamedMutex probe;
    return probe.Create("Zentrel") && !probe.TryLock();
  }

  ScopedSystemRoot root_;
  TempFolder folder_{"zentrel-startup"};
  std::string programDir_;
  fakes::RecordingMessageBoxes boxes_;
  platform::NamedMutex instanceLock_;
};

TEST_F(StartupTest, PathsComeFromTheModule) {
  ASSERT_EQ(Start({}), StartupResult::Continue);
  EXPECT_EQ(RunOptions.programDir, programDir_);
  EXPECT_STREQ(RunOptions.exeName, "zentrel");
  EXPECT_EQ(RunOptions.settingsPath, programDir_ + "setting.ini");
  EXPECT_EQ(platform::ApplicationName(), "zentrel");
  EXPECT_EQ(ApplicationRegistryKey(), "Software\\Corvane\\zentrel");

  const std::string longName(80, 'z');
  platform::SetModuleFileNameForTesting(programDir_ + longName);
  ASSERT_EQ(Start({}), StartupResult::Continue);
  EXPECT_EQ(std::string(RunOptions.exeName), longName.substr(0, 51));
  EXPECT_EQ(RunOptions.programDir, programDir_);
}

TEST_F(StartupTest, DefaultsThenSettingsThenTheCommandLine) {
  ASSERT_EQ(Start({}), StartupResult::Continue);
  EXPECT_EQ(RunOptions.keepDmiData, 1);
  EXPECT_EQ(RunOptions.keepBootBlock, 1);
  EXPECT_EQ(RunOptions.fileNameRelative, 1);
  EXPECT_EQ(RunOptions.pollingTime, 5);
  EXPECT_EQ(RunOptions.autoFlash, 1);
  EXPECT_EQ(RunOptions.commandLineOptions, 0);
  EXPECT_EQ(RunOptions.alreadyRunning, 0);
  EXPECT_EQ(ExitCode, 0);
  EXPECT_TRUE(instanceLock_.IsLocked());
  EXPECT_TRUE(SomeoneHoldsTheLock());
  EXPECT_TRUE(boxes_.boxes.empty());

  ASSERT_TRUE(WriteTextFile(programDir_ + "setting.ini",
                            "[KEEP_DATA]\r\nKEEPDMIDATA=0\r\nKEEPPASSWORD=1\r\n[FUNCTION]\r\nREBOOT=1\r\n"));
  ASSERT_EQ(Start({"/kdmi"}), StartupResult::Continue);
  EXPECT_EQ(RunOptions.keepDmiData, 1) << "a switch wins over a key";
  EXPECT_EQ(RunOptions.keepPassword, 1);
  EXPECT_EQ(RunOptions.reboot, 1);
  EXPECT_EQ(RunOptions.commandLineOptions, 1);
  EXPECT_EQ(ProgramFlags, 0u) << "start-up leaves the flags to the dispatch";
}

TEST_F(StartupTest, HelpEndsTheRunQuietly) {
  EXPECT_EQ(Start({"/?"}), StartupResult::End);
  EXPECT_EQ(ExitCode, 17);
  EXPECT_EQ(ExitInstance(), 128);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(StartupTest, AnotherInstanceEndsTheRun) {
  platform::NamedMutex other;
  ASSERT_TRUE(other.Create("Zentrel"));
  ASSERT_TRUE(other.TryLock());
  struct Case {
    std::vector<std::string> arguments;
    bool boxShown;
  };
  const std::vector<Case> cases = {
      {{}, true}, {{"/?"}, true}, {{"/SILENT"}, false}, {{"/REMOT2"}, false}, {{"/silent", "/?"}, false},
  };
  for (const Case& c : cases) {
    boxes_.boxes.clear();
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(Start(c.arguments), StartupResult::End) << what;
    EXPECT_EQ(ExitCode, 8) << what;
    EXPECT_EQ(ExitInstance(), 128);
    EXPECT_EQ(RunOptions.alreadyRunning, 1);
    ASSERT_EQ(boxes_.boxes.size(), c.boxShown ? 1u : 0u) << what;
    if (c.boxShown) {
      EXPECT_EQ(boxes_.boxes[0].text, "Zentrel have been running !");
      EXPECT_EQ(boxes_.boxes[0].caption, "zentrel");
      EXPECT_EQ(boxes_.boxes[0].style, platform::MB_OK | platform::MB_ICONINFORMATION);
      EXPECT_EQ(boxes_.boxes[0].owner, nullptr);
    }
  }
}

TEST_F(StartupTest, ALockFileThatCannotBeCreatedEndsTheRun) {
  ASSERT_TRUE(std::filesystem::create_directory(root_ / "Zentrel.lock"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Start({"/SILENT"}), StartupResult::End);
  const std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ExitCode, kExitUnusableFile);
  EXPECT_NE(error.find(root_ / "Zentrel.lock"), std::string::npos) << error;
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(StartupTest, BootCounter) {
  struct Case {
    const char* name;
    std::optional<uint32_t> stored;
    StartupResult result;
    std::optional<uint32_t> left;
  };
  const std::vector<Case> cases = {
      {"three left", 3, StartupResult::Continue, 2},
      {"one left", 1, StartupResult::Continue, 0},
      {"used up", 0, StartupResult::End, 0},
      {"absent", std::nullopt, StartupResult::End, std::nullopt},
      {"largest", 0xFFFFFFFF, StartupResult::Continue, 0xFFFFFFFE},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(root_ / "registry.reg");
    if (c.stored) {
      ASSERT_TRUE(platform::RegSetDword(platform::HKEY_CURRENT_USER, kBootKey, "Boot", *c.stored));
    }
    EXPECT_EQ(Start({"/GO"}), c.result) << c.name;
    EXPECT_EQ(ExitCode, 0) << c.name;
    EXPECT_EQ(instanceLock_.IsLocked(), c.result == StartupResult::Continue) << c.name;
    uint32_t left = 0;
    const bool found = platform::RegGetDword(platform::HKEY_CURRENT_USER, kBootKey, "Boot", &left);
    EXPECT_EQ(found ? std::optional<uint32_t>(left) : std::nullopt, c.left) << c.name;
  }
  // Without /GO the counter is not looked at.
  ASSERT_TRUE(platform::RegSetDword(platform::HKEY_CURRENT_USER, kBootKey, "Boot", 0));
  EXPECT_EQ(Start({"/KDMI"}), StartupResult::Continue);
}

// The counter is used up before the lock is tried.
TEST_F(StartupTest, BootCounterCountsASecondInstanceToo) {
  ASSERT_TRUE(platform::RegSetDword(platform::HKEY_CURRENT_USER, kBootKey, "Boot", 2));
  platform::NamedMutex other;
  ASSERT_TRUE(other.Create("Zentrel") && other.TryLock());
  EXPECT_EQ(Start({"/GO", "/SILENT"}), StartupResult::End);
  EXPECT_EQ(ExitCode, 8);
  uint32_t left = 0;
  ASSERT_TRUE(platform::RegGetDword(platform::HKEY_CURRENT_USER, kBootKey, "Boot", &left));
  EXPECT_EQ(left, 1u);
}

TEST_F(StartupTest, ACounterThatCannotBeStoredEndsTheRun) {
  ASSERT_TRUE(platform::RegSetDword(platform::HKEY_CURRENT_USER, kBootKey, "Boot", 2));
  std::filesystem::remove(root_ / "registry.reg.lock");
  ASSERT_TRUE(std::filesystem::create_directory(root_ / "registry.reg.lock"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Start({"/GO"}), StartupResult::End);
  const std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find("registry.reg.lock is a folder"), std::string::npos) << error;
  EXPECT_EQ(ExitCode, kExitUnusableFile);
  EXPECT_FALSE(instanceLock_.IsLocked());
}

TEST_F(StartupTest, RandomCommandLinesEndDefined) {
  std::mt19937 random(99);
  const std::vector<std::string> words = {"/GO", "/?", "/SILENT", "/REMOT2", "/F:", "/KALL", "/",
                                          " ", "x", "\\", "/FORC", "/REM", "\xff", "2"};
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> arguments(random() % 4);
    for (std::string& argument : arguments) {
      for (int i = static_cast<int>(random() % 4); i > 0; --i) argument += words[random() % words.size()];
    }
    const std::string text = ::testing::PrintToString(arguments);
    const StartupResult result = Start(arguments);
    ASSERT_TRUE(ExitCode == 0 || ExitCode == 17) << text;
    // The help switch ends the run after the lock was taken; only the used-up counter
    // ends it before.
    const bool lockTaken = result == StartupResult::Continue || ExitCode == 17;
    ASSERT_EQ(lockTaken, instanceLock_.IsLocked()) << text;
    if (ExitCode == 17) {
      ASSERT_TRUE(result == StartupResult::End && RunOptions.helpRequested == 1) << text;
    }
    if (lockTaken) {
      ASSERT_EQ(RunOptions.autoFlash, 1) << text;
    }
  }
}

}  // namespace
}  // namespace zentrel
