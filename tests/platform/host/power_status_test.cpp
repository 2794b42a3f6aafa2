// The power state: the emulated machine's POWER section, else the host's power
// supplies as /sys/class/power_supply shows them.
#include "platform/host/power_status.h"

#include <gtest/gtest.h>

#include "platform/machine/run_machine.h"

#include <filesystem>
#include <map>

#include "records/run_state.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

// Each test starts with no override set and with ZENTREL_MACHINE naming an empty folder of its
// own, so neither the real machine folder nor an earlier test can answer.
class PowerStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    SetPowerStatusForTesting(std::nullopt);
  }
  testing::ScopedSystemRoot root;
  testing::TempFolder machine{"zentrel-machine"};
  // Declared after machine because it takes that folder's path; members go in reverse order, so
  // this one ends before the folder it names.
  testing::ScopedEnvironment environment{"ZENTREL_MACHINE", machine.path()};
};

TEST_F(PowerStatusTest, MachinePowerSectionAnswers) {
  struct Case {
    const char* ini;
    uint8_t ac, percent, flag;
  };
  const Case cases[] = {
      {"", 1, 100, 1},
      {"[POWER]\nAC_LINE=0\nBATTERY_PERCENT=19\nBATTERY_FLAG=2\n", 0, 19, 2},
      {"[POWER]\nAC_LINE=255\nBATTERY_PERCENT=255\nBATTERY_FLAG=128\n", 255, 255, 128},
      {"[POWER]\nBATTERY_FLAG=12\n", 1, 100, 12},
      {"[POWER]\nBATTERY_PERCENT=lots\n", 1, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    // Must come for every row, so that the reading is taken from the file written next and not
    // from the description of the row before.
    ForgetRunMachineForTesting();
    ASSERT_TRUE(testing::WriteTextFile(machine / "machine.ini", c.ini));
    SystemPowerStatus status;
    ASSERT_TRUE(GetSystemPowerStatus(&status));
    EXPECT_EQ(status.ACLineStatus, c.ac);
    EXPECT_EQ(status.BatteryLifePercent, c.percent);
    EXPECT_EQ(status.BatteryFlag, c.flag);
  }
  EXPECT_FALSE(GetSystemPowerStatus(nullptr));
}

TEST_F(PowerStatusTest, TestOverrideWins) {
  // The file says AC_LINE=1 and the override says 0, so the 0 read below can only come from the
  // override.
  ASSERT_TRUE(testing::WriteTextFile(machine / "machine.ini", "[POWER]\nAC_LINE=1\n"));
  SystemPowerStatus wanted;
  wanted.ACLineStatus = 0;
  wanted.BatteryLifePercent = 42;
  wanted.BatteryFlag = 4;
  SetPowerStatusForTesting(wanted);
  SystemPowerStatus status;
  ASSERT_TRUE(GetSystemPowerStatus(&status));
  EXPECT_EQ(status.ACLineStatus, 0);
  EXPECT_EQ(status.BatteryLifePercent, 42);
  SetPowerStatusForTesting(std::nullopt);
}

// A power_supply folder: supply name -> its attributes.
using Supplies = std::map<std::string, std::map<std::string, std::string>>;

TEST_F(PowerStatusTest, HostReadingFromPowerSupplies) {
  struct Case {
    const char* name;
    Supplies supplies;
    uint8_t ac, percent, flag;
  };
  // The line state comes from a mains or USB supply if one is listed, else from the battery's
  // status: Discharging gives 0, Full gives 1, Unknown gives 255. The flag is 8 while charging at
  // 50 %, 2 at 19 %, 4 at 3 %, 1 at 80 % or more without charging, 128 with no battery present and
  // 255 when nothing is known. A percent of 255 means no capacity could be read. The attribute
  // texts end in a line feed, as sysfs writes them.
  const Case cases[] = {
      {"desktop without supplies", {}, 1, 255, 128},
      {"mains only", {{"AC", {{"type", "Mains\n"}, {"online", "1\n"}}}}, 1, 255, 128},
      {"notebook on mains, charging at 50 %",
       {{"AC", {{"type", "Mains\n"}, {"online", "1\n"}}},
        {"BAT0", {{"type", "Battery\n"}, {"capacity", "50\n"}, {"status", "Charging\n"}}}},
       1, 50, 8},
      {"notebook on battery, 19 %",
       {{"AC", {{"type", "Mains\n"}, {"online", "0\n"}}},
        {"BAT0", {{"type", "Battery\n"}, {"capacity", "19\n"}, {"status", "Discharging\n"}}}},
       0, 19, 2},
      {"critical", {{"BAT0", {{"type", "Battery\n"}, {"capacity", "3\n"}, {"status", "Discharging\n"}}}}, 0, 3, 4},
      {"full, no line supply listed", {{"BAT1", {{"type", "Battery\n"}, {"capacity", "100\n"}, {"status", "Full\n"}}}},
       1, 100, 1},
      {"USB-C charger online",
       {{"ucsi", {{"type", "USB\n"}, {"online", "1\n"}}},
        {"BAT0", {{"type", "Battery\n"}, {"capacity", "80\n"}, {"status", "Not charging\n"}}}},
       1, 80, 1},
      {"battery slot empty",
       {{"AC", {{"type", "Mains\n"}, {"online", "1\n"}}}, {"BAT0", {{"type", "Battery\n"}, {"present", "0\n"}}}},
       1, 255, 128},
      {"battery without a capacity", {{"BAT0", {{"type", "Battery\n"}, {"status", "Unknown\n"}}}}, 255, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for every row, so that no supply of the row before is still listed.
    testing::TempFolder sysfs("zentrel-power");
    for (const auto& [supply, attributes] : c.supplies) {
      std::filesystem::create_directories(sysfs / supply);
      for (const auto& [name, value] : attributes) ASSERT_TRUE(testing::WriteTextFile(sysfs / (supply + "/" + name), value));
    }
    SystemPowerStatus status;
    ASSERT_TRUE(ReadHostPowerStatus(sysfs.path(), &status));
    EXPECT_EQ(status.ACLineStatus, c.ac);
    EXPECT_EQ(status.BatteryLifePercent, c.percent);
    EXPECT_EQ(status.BatteryFlag, c.flag);
  }
  SystemPowerStatus status;
  // A folder that is missing is a failure, unlike the empty folder of the first row, which is a
  // valid reading of 1, 255, 128.
  EXPECT_FALSE(ReadHostPowerStatus("/nonexistent/power_supply", &status));
}

}  // namespace
}  // namespace zentrel::platform
