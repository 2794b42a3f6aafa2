// Restart and shutdown: the privilege is the administrator's; the emulated machine
// records each request in its events.log; the real machine is asked only when the
// system configuration says so (and here only a stand-in command runner is).
#include "platform/win32api/exit_windows.h"

#include <gtest/gtest.h>

#include "records/run_state.h"
#include "platform/device/device_table.h"
#include "platform/host/user.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

class ExitWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    // Nothing in these tests may reach the host: every command is caught.
    SetHostCommandRunnerForTesting([this](const std::vector<std::string>& arguments) {
      commands.push_back(arguments);
      return true;
    });
  }
  void TearDown() override {
    SetHostCommandRunnerForTesting(nullptr);
    SetAdministratorForTesting(std::nullopt);
  }
  std::string Events() const { return testing::ReadTextFile(machine / "events.log"); }

  testing::ScopedSystemRoot root;
  testing::TempFolder machine{"zentrel-machine"};
  testing::ScopedEnvironment environment{"ZENTREL_MACHINE", machine.path()};
  std::vector<std::vector<std::string>> commands;
};

TEST_F(ExitWindowsTest, ShutdownPrivilegeIsTheAdministrators) {
  SetAdministratorForTesting(true);
  SetLastError(0);
  EXPECT_TRUE(EnableShutdownPrivilege());
  SetAdministratorForTesting(false);
  EXPECT_FALSE(EnableShutdownPrivilege());
  EXPECT_EQ(GetLastError(), ERROR_NOT_ALL_ASSIGNED);
}

TEST_F(ExitWindowsTest, EmulatedMachineRecordsEachRequestWithItsFlags) {
  EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
  EXPECT_TRUE(ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0));
  EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_TRUE(ExitWindowsEx(EWX_SHUTDOWN, 0));
  EXPECT_EQ(Events(), "restart flags=0x6\nshutdown flags=0x5\nrestart flags=0x2\nshutdown flags=0x1\n");
  EXPECT_TRUE(commands.empty());
}

TEST_F(ExitWindowsTest, FlagsAskingForNeitherAreRefused) {
  EXPECT_FALSE(ExitWindowsEx(EWX_FORCE, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Events(), "");
}

TEST_F(ExitWindowsTest, NoMachineFolderMeansNothingHappens) {
  testing::ScopedEnvironment nowhere("ZENTREL_MACHINE", machine / "missing");
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
  EXPECT_TRUE(commands.empty());
}

TEST_F(ExitWindowsTest, HostIsAskedOnlyWhenHostIniNamesIt) {
  struct Case {
    const char* hostIni;  // null: no host.ini
    uint32_t flags;
    std::vector<std::string> command;  // empty: recorded in events.log instead
  };
  const Case cases[] = {
      {nullptr, 6, {}},
      {"[HOST]\nHOST_RESTART=0\n", 6, {}},
      {"[HOST]\nHOST_RESTART=yes\n", 6, {}},
      {"[HOST]\nHOST_RESTART=1\n", 6, {"systemctl", "reboot"}},
      {"[HOST]\nHOST_RESTART=1\n", 5, {"systemctl", "poweroff"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostIni ? c.hostIni : "(none)");
    commands.clear();
    std::remove((root / "host.ini").c_str());
    std::remove((machine / "events.log").c_str());
    if (c.hostIni) {
      ASSERT_TRUE(testing::WriteTextFile(root / "host.ini", c.hostIni));
    }
    EXPECT_TRUE(ExitWindowsEx(c.flags, 0));
    if (c.command.empty()) {
      EXPECT_TRUE(commands.empty());
      EXPECT_NE(Events(), "");
    } else {
      EXPECT_EQ(commands, std::vector<std::vector<std::string>>{c.command});
      EXPECT_EQ(Events(), "") << "the host's restart is not the emulated machine's";
    }
  }
}

TEST_F(ExitWindowsTest, FailingHostCommandIsAFailedRequest) {
  ASSERT_TRUE(testing::WriteTextFile(root / "host.ini", "[HOST]\nHOST_RESTART=1\n"));
  SetHostCommandRunnerForTesting([](const std::vector<std::string>&) { return false; });
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
}

}  // namespace
}  // namespace zentrel::platform
