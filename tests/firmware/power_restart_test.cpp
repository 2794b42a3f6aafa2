// The power test's conditions, and the restart and shutdown requests the emulated
// machine records, on both platform flavours.
#include "platform/machine/run_machine.h"
#include "firmware/power_restart.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "firmware_fixture.h"
#include "platform/host/power_status.h"
#include "platform/host/user.h"

namespace zentrel::firmware_testing {
namespace {

// Gives each test its own machine folder and points ZENTREL_MACHINE at it, so the settings read
// and the events recorded by the code under test stay inside the test's folder. The base SetUp
// runs first because the path is built from the base's folder.
class PowerRestartTest : public FirmwareTest {
 protected:
  void SetUp() override {
    FirmwareTest::SetUp();
    machine = folder / "machine";
    std::filesystem::create_directories(machine);
    setenv("ZENTREL_MACHINE", machine.c_str(), 1);
  }
  void TearDown() override {
    // The variable belongs to the whole process, so leaving it set would hand this folder to the
    // next test.
    unsetenv("ZENTREL_MACHINE");
    FirmwareTest::TearDown();
  }
  // Returns the whole log. A log that was never written fails to open and yields an empty string,
  // which the refused cases expect.
  std::string Events() const {
    std::ifstream in(machine / "events.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path machine;
};

TEST_F(PowerRestartTest, PowerConditions) {
  struct Case {
    std::string name;
    uint8_t acLine;
    uint8_t percent;
    uint8_t flag;
    bool passes;
  };
  // The limit lies between 19 and 20 percent. Some readings need care: 255 percent is above the
  // limit yet fails, flag 12 (8 + 4) passes where 4 alone fails, and flag 255 passes although it
  // contains the bits of 4 and 128.
  const std::vector<Case> cases = {
      {"mains, 20 percent", 1, 20, 2, true},
      {"mains, 19 percent", 1, 19, 2, false},
      {"mains, full", 1, 100, 1, true},
      {"battery", 0, 100, 1, false},
      {"no line reading", 255, 100, 1, false},
      {"no percentage reading", 1, 255, 1, false},
      {"no system battery", 1, 100, 128, false},
      {"critical", 1, 50, 4, false},
      {"critical and charging is not critical", 1, 50, 12, true},
      {"unknown flag", 1, 50, 255, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SystemPowerStatus power;
    power.ACLineStatus = c.acLine;
    power.BatteryLifePercent = c.percent;
    power.BatteryFlag = c.flag;
    platform::SetPowerStatusForTesting(power);
    EXPECT_EQ(CheckPowerSupply(), c.passes);
  }
}

TEST_F(PowerRestartTest, PowerStateOfTheEmulatedMachine) {
  platform::SetPowerStatusForTesting(std::nullopt);
  std::ofstream(machine / "machine.ini") << "[POWER]\nAC_LINE=1\nBATTERY_PERCENT=19\nBATTERY_FLAG=2\n";
  platform::ForgetRunMachineForTesting();
  EXPECT_FALSE(CheckPowerSupply());
  std::ofstream(machine / "machine.ini") << "[POWER]\nAC_LINE=1\nBATTERY_PERCENT=20\nBATTERY_FLAG=2\n";
  platform::ForgetRunMachineForTesting();
  EXPECT_TRUE(CheckPowerSupply());
}

TEST_F(PowerRestartTest, RestartAndShutdownFlags) {
  struct Case {
    std::string name;
    bool nt;
    bool administrator;
    bool reboot;
    bool result;
    std::string event;
  };
  // Restart is 0x2 and shutdown 0x1; the NT rows add 0x4, giving 0x6 and 0x5.
  const std::vector<Case> cases = {
      {"NT restart", true, true, true, true, "restart flags=0x6\n"},
      {"NT shutdown", true, true, false, true, "shutdown flags=0x5\n"},
      {"9x restart", false, false, true, true, "restart flags=0x2\n"},
      {"9x shutdown", false, false, false, true, "shutdown flags=0x1\n"},
      {"NT restart without the privilege", true, false, true, false, ""},
      {"NT shutdown without the privilege", true, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case compares the whole log, so a line left by the case before would spoil it.
    std::filesystem::remove(machine / "events.log");
    c.nt ? UseNt() : Use9x();
    platform::SetAdministratorForTesting(c.administrator);
    EXPECT_EQ(c.reboot ? RebootSystem() : ShutdownSystem(), c.result);
    EXPECT_EQ(Events(), c.event);
    EXPECT_TRUE(boxes.boxes.empty());  // a failed restart is silent
  }
}

TEST_F(PowerRestartTest, LegacyRestartIsTrueWhateverTheAnswer) {
  Use9x();
  // No folder to record in: the request fails, and the 9x road does not look.
  setenv("ZENTREL_MACHINE", (folder / "missing" / "deeper").c_str(), 1);
  EXPECT_TRUE(RebootSystem());
  EXPECT_TRUE(ShutdownSystem());
  UseNt();
  platform::SetAdministratorForTesting(true);
  // The folder is still missing and the privilege is granted, so this false comes from the failed
  // request itself.
  EXPECT_FALSE(RebootSystem());
}

}  // namespace
}  // namespace zentrel::firmware_testing
