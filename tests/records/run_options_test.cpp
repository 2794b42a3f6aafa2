#include "records/run_options.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "startup/command_line.h"
#include "records/run_state.h"

namespace zentrel {
namespace {

TEST(ExitStatus, EveryCodeOfTheTableAndAnythingElse) {
  ResetRunState();
  const std::vector<std::pair<int32_t, int>> table = {
      {0, 0},    {1, 146},  {2, 129},  {3, 144},  {4, 145},  {5, 149},  {6, 152},
      {7, 147},  {8, 128},  {9, 129},  {10, 129}, {11, 128}, {12, 132}, {13, 150},
      {14, 0},   {15, 0},   {16, 128}, {17, 128}, {18, 131}, {19, 128}, {-1, 128}, {100, 128},
      {INT32_MIN, 128}, {INT32_MAX, 128},
  };
  for (const auto& [code, status] : table) EXPECT_EQ(ExitStatusOf(code), status) << "ExitCode " << code;
}

using Field = int32_t RunOptionsRecord::*;

struct OptionBitCase {
  Field field;
  uint32_t bit;
};

const std::vector<OptionBitCase> kKeepCases = {
    {&RunOptionsRecord::keepDmiData, 0x4000},       {&RunOptionsRecord::keepPassword, 0x800000},
    {&RunOptionsRecord::keepScPassword, 0x1000000}, {&RunOptionsRecord::keepMasterLogo, 0x80000},
    {&RunOptionsRecord::keepSlaveLogo, 0x2000000},  {&RunOptionsRecord::keepBootBlock, 0x800},
    {&RunOptionsRecord::keepEscdData, 0x8000},      {&RunOptionsRecord::keepInvertEeprom, 0x20000},
    {&RunOptionsRecord::keepHdcpKey, 0x4000000},    {&RunOptionsRecord::keepKbc, 0x40000},
    {&RunOptionsRecord::keepFingerprint, 0x10000},  {&RunOptionsRecord::keepBbvl, 0x400},
    {&RunOptionsRecord::keepEventLog, 0x8000000},   {&RunOptionsRecord::keepSlpData, 0x10000000},
};

const std::vector<OptionBitCase> kFunctionCases = {
    {&RunOptionsRecord::verifySize, 0x1},          {&RunOptionsRecord::verifyModelId, 0x2},
    {&RunOptionsRecord::verifyChecksum, 0x4},      {&RunOptionsRecord::verifyReleaseDate, 0x8},
    {&RunOptionsRecord::verifyPassword, 0x10},     {&RunOptionsRecord::verifyPower, 0x20},
    {&RunOptionsRecord::reboot, 0x40},             {&RunOptionsRecord::shutdown, 0x80},
    {&RunOptionsRecord::executeFromNewBios, 0x100}, {&RunOptionsRecord::loadDefaultCmos, 0x200},
    {&RunOptionsRecord::doNotFlashOldBios, 0x10000000},
};

TEST(ApplyOptions, EachOptionSetsItsOwnBitAndNothingElse) {
  for (const OptionBitCase& c : kKeepCases) {
    ResetRunState();
    RunOptions.*(c.field) = 1;
    ApplyFunctionOptions();
    EXPECT_EQ(ProgramFlags, 0u) << "keep option " << std::hex << c.bit << " reached the function bits";
    ApplyKeepOptions();
    EXPECT_EQ(ProgramFlags, c.bit);
  }
  for (const OptionBitCase& c : kFunctionCases) {
    ResetRunState();
    RunOptions.*(c.field) = 1;
    ApplyKeepOptions();
    EXPECT_EQ(ProgramFlags, 0u) << "function option " << std::hex << c.bit << " reached the keep bits";
    ApplyFunctionOptions();
    EXPECT_EQ(ProgramFlags, c.bit);
  }
}

TEST(ApplyOptions, NeverClearABit) {
  ResetRunState();
  ProgramFlags = 0xFFFFFFFF;
  ApplyKeepOptions();
  ApplyFunctionOptions();
  EXPECT_EQ(ProgramFlags, 0xFFFFFFFFu);

  ResetRunState();
  RunOptions.keepDmiData = 1;
  RunOptions.verifySize = 1;
  ApplyKeepOptions();
  ApplyFunctionOptions();
  RunOptions.keepDmiData = 0;  // turned off after they ran
  RunOptions.verifySize = 0;
  ApplyKeepOptions();
  ApplyFunctionOptions();
  EXPECT_EQ(ProgramFlags, 0x4001u);
}

TEST(ApplyOptions, SlpDataSetsTheBitItSharesWithOldBiosRefusal) {
  ResetRunState();
  RunOptions.keepSlpData = 1;
  ApplyKeepOptions();
  EXPECT_EQ(ProgramFlags, 0x10000000u);
  EXPECT_EQ(RunOptions.doNotFlashOldBios, 0);
}

TEST(StoreDefaults, StartUpDefaultsKeepThePaths) {
  ResetRunState();
  RunOptions.programDir = "/opt/zentrel/";
  RunOptions.settingsPath = "/opt/zentrel/setting.ini";
  std::strcpy(RunOptions.exeName, "zentrel");
  RunOptions.silent = 1;
  RunOptions.imageLoaded = 1;
  RunOptions.fileName[0] = 'X';
  ExitCode = 9;
  ProgramFlags = 3;
  RunStatus = 0x80000;
  StoreDefaultOptions();
  EXPECT_EQ(RunOptions.programDir, "/opt/zentrel/");
  EXPECT_EQ(RunOptions.settingsPath, "/opt/zentrel/setting.ini");
  EXPECT_STREQ(RunOptions.exeName, "zentrel");
  EXPECT_EQ(RunOptions.keepDmiData, 1);
  EXPECT_EQ(RunOptions.keepBootBlock, 1);
  EXPECT_EQ(RunOptions.fileNameRelative, 1);
  EXPECT_EQ(RunOptions.pollingTime, 5);
  EXPECT_EQ(RunOptions.silent, 0);
  EXPECT_EQ(RunOptions.imageLoaded, 0);
  EXPECT_STREQ(RunOptions.fileName, "");
  EXPECT_EQ(ExitCode, 0);
  EXPECT_EQ(ProgramFlags, 0u);
  EXPECT_EQ(RunStatus, 0u);
}

// A check (--check, taken before start-up) survives the defaults and makes the run one
// that shows and asks nothing.
TEST(StoreDefaults, ACheckStaysACheckThatShowsNothing) {
  ResetRunState();
  RunOptions.checkOnly = 1;
  StoreDefaultOptions();
  EXPECT_EQ(RunOptions.checkOnly, 1);
  EXPECT_EQ(RunOptions.silent, 1);
  EXPECT_EQ(RunOptions.remote, 1);
  ResetRunState();
  EXPECT_EQ(RunOptions.checkOnly, 0);
}

// Option strings -------------------------------------------------------------------

std::string OptionString(const std::vector<int>& onPositions, char off = '0') {
  std::string options(kOptionStringLength, off);
  for (int position : onPositions) options[static_cast<size_t>(position)] = '1';
  return options;
}

struct KeepPosition {
  int position;
  Field field;
  uint32_t bit;
};

const std::vector<KeepPosition> kKeepPositions = {
    {0, &RunOptionsRecord::keepDmiData, 0x4000},       {1, &RunOptionsRecord::keepPassword, 0x800000},
    {2, &RunOptionsRecord::keepScPassword, 0x1000000}, {3, &RunOptionsRecord::keepMasterLogo, 0x80000},
    {4, &RunOptionsRecord::keepSlaveLogo, 0x2000000},  {5, &RunOptionsRecord::keepBootBlock, 0x800},
    {6, &RunOptionsRecord::keepEscdData, 0x8000},      {8, &RunOptionsRecord::keepInvertEeprom, 0x20000},
    {9, &RunOptionsRecord::keepHdcpKey, 0x4000000},    {10, &RunOptionsRecord::keepKbc, 0x40000},
    {11, &RunOptionsRecord::keepFingerprint, 0x10000}, {13, &RunOptionsRecord::keepBbvl, 0x400},
    {14, &RunOptionsRecord::keepEventLog, 0x8000000},  {15, &RunOptionsRecord::keepSlpData, 0x10000000},
};

const std::vector<std::pair<int, Field>> kVerifyPositions = {
    {17, &RunOptionsRecord::verifyReleaseDate}, {18, &RunOptionsRecord::verifyModelId},
    {19, &RunOptionsRecord::verifyChecksum},    {20, &RunOptionsRecord::verifySize},
    {21, &RunOptionsRecord::verifyPassword},    {22, &RunOptionsRecord::verifyPower},
};

const std::vector<std::pair<int, Field>> kAlwaysPositions = {
    {23, &RunOptionsRecord::showLogo},           {26, &RunOptionsRecord::loadDefaultCmos},
    {27, &RunOptionsRecord::executeFromNewBios}, {28, &RunOptionsRecord::forceReadIni},
    {29, &RunOptionsRecord::doNotFlashOldBios},  {30, &RunOptionsRecord::enableIniModelId},
};

TEST(ApplyOptionString, EachPositionReachesItsField) {
  for (const KeepPosition& keep : kKeepPositions) {
    ResetRunState();
    ProgramFlags = 0;
    const std::string options = OptionString({keep.position});
    ApplyOptionString(options.c_str());
    EXPECT_EQ(RunOptions.*(keep.field), 1) << "position " << keep.position;
    EXPECT_EQ(ProgramFlags, keep.bit) << "position " << keep.position;
  }
  for (const auto& [position, field] : kVerifyPositions) {
    ResetRunState();
    ApplyOptionString(OptionString({position}).c_str());
    EXPECT_EQ(RunOptions.*field, 1) << "position " << position;
    EXPECT_EQ(ProgramFlags, 0u) << "verify positions change no bit";
  }
  for (const auto& [position, field] : kAlwaysPositions) {
    ResetRunState();
    ApplyOptionString(OptionString({position}).c_str());
    EXPECT_EQ(RunOptions.*field, 1) << "position " << position;
  }
}

TEST(ApplyOptionString, AllOffClearsTheKeepBitsAndOptions) {
  ResetRunState();
  for (const KeepPosition& keep : kKeepPositions) RunOptions.*(keep.field) = 1;
  for (const auto& [position, field] : kVerifyPositions) RunOptions.*field = 1;
  for (const auto& [position, field] : kAlwaysPositions) RunOptions.*field = 1;
  RunOptions.reboot = 1;
  RunOptions.shutdown = 1;
  ProgramFlags = 0xFFFFFFFF;
  // '0', blanks and anything else are off.
  std::string options = OptionString({}, ' ');
  options[3] = '0';
  options[21] = 'Y';
  options[30] = '2';
  ApplyOptionString(options.c_str());
  for (const KeepPosition& keep : kKeepPositions) EXPECT_EQ(RunOptions.*(keep.field), 0);
  for (const auto& [position, field] : kVerifyPositions) EXPECT_EQ(RunOptions.*field, 0);
  for (const auto& [position, field] : kAlwaysPositions) EXPECT_EQ(RunOptions.*field, 0);
  EXPECT_EQ(RunOptions.reboot, 0);
  EXPECT_EQ(RunOptions.shutdown, 0);
  EXPECT_EQ(ProgramFlags, 0xE07033FFu);  // the fourteen keep bits cleared, nothing else
}

TEST(ApplyOptionString, CommandLineAndForceProtectTheirOptions) {
  struct Case {
    const char* name;
    int32_t commandLineOptions;
    int32_t keepChoiceGiven;
    int32_t force;
    bool keepsApplied;
    bool restartApplied;
    bool verifiesApplied;
  };
  // A run switch such as /REB or /F: protects the restart choice only; a keep switch
  // protects the keep choices too.
  const std::vector<Case> cases = {
      {"neither", 0, 0, 0, true, true, true},
      {"run switch", 1, 0, 0, true, false, true},
      {"keep switch", 1, 1, 0, false, false, true},
      {"force", 0, 0, 1, true, true, false},
      {"keep switch and force", 1, 1, 1, false, false, false},
  };
  for (const Case& c : cases) {
    ResetRunState();
    RunOptions.commandLineOptions = c.commandLineOptions;
    RunOptions.keepChoiceGiven = c.keepChoiceGiven;
    RunOptions.force = c.force;
    RunOptions.keepDmiData = 1;  // position 0 is off in the string
    RunOptions.verifySize = 1;   // position 20 is off
    ProgramFlags = 0x4000;
    ApplyOptionString(OptionString({1, 24, 17, 23}).c_str());
    EXPECT_EQ(RunOptions.keepDmiData, c.keepsApplied ? 0 : 1) << c.name;
    EXPECT_EQ(RunOptions.keepPassword, c.keepsApplied ? 1 : 0) << c.name;
    EXPECT_EQ(RunOptions.reboot, c.restartApplied ? 1 : 0) << c.name;
    EXPECT_EQ(ProgramFlags, c.keepsApplied ? 0x800000u : 0x4000u) << c.name;
    EXPECT_EQ(RunOptions.verifySize, c.verifiesApplied ? 0 : 1) << c.name;
    EXPECT_EQ(RunOptions.verifyReleaseDate, c.verifiesApplied ? 1 : 0) << c.name;
    EXPECT_EQ(RunOptions.showLogo, 1) << c.name << ": applied in every case";
  }
}

// Through the real parser: only the switches that choose what to keep let an image's
// keep positions give way.
TEST(ApplyOptionString, OnlyKeepSwitchesReplaceTheImagesKeepChoices) {
  struct Case {
    std::vector<std::string> arguments;
    bool imageKeepsApplied;
  };
  for (const Case& c : {Case{{"/REB"}, true}, Case{{"/F:new.bin"}, true}, Case{{"/ENB", "/LDCMOS", "/SILENT", "/REMOT2"}, true},
                        Case{{"/FORCE", "/GO"}, true}, Case{{"/KALL"}, false}, Case{{"/KDMI"}, false},
                        Case{{"/KBBK"}, false}, Case{{"/KPSW", "/REB"}, false}, Case{{"/WB"}, false},
                        Case{{"/CD"}, false}}) {
    ResetRunState();
    ParseCommandLine(c.arguments);
    ApplyOptionString(OptionString({1, 6}).c_str());
    EXPECT_EQ(RunOptions.keepEscdData, c.imageKeepsApplied ? 1 : 0) << c.arguments[0];
    EXPECT_EQ((ProgramFlags & flags::kKeepEscd) != 0, c.imageKeepsApplied) << c.arguments[0];
  }
}

TEST(ApplyOptionString, ShutdownWinsOverReboot) {
  struct Case {
    std::vector<int> on;
    int32_t reboot;
    int32_t shutdown;
  };
  const std::vector<Case> cases = {{{24}, 1, 0}, {{25}, 0, 1}, {{24, 25}, 0, 1}, {{}, 0, 0}};
  for (const Case& c : cases) {
    ResetRunState();
    RunOptions.reboot = 1 - c.reboot;
    RunOptions.shutdown = 1 - c.shutdown;
    ApplyOptionString(OptionString(c.on).c_str());
    EXPECT_EQ(RunOptions.reboot, c.reboot);
    EXPECT_EQ(RunOptions.shutdown, c.shutdown);
  }
}

TEST(ApplyOptionString, ModelIdIsTakenAsItIsWhenPositionThirtyIsOn) {
  ResetRunState();
  std::string options = OptionString({30});
  options.replace(31, 3, "A\x01z");
  ApplyOptionString(options.c_str());
  EXPECT_EQ(std::string(RunOptions.iniModelId, 4), std::string("A\x01z\0", 4));

  ResetRunState();
  std::strcpy(RunOptions.iniModelId, "OLD");
  options[30] = '0';
  ApplyOptionString(options.c_str());
  EXPECT_STREQ(RunOptions.iniModelId, "OLD");
  EXPECT_EQ(RunOptions.enableIniModelId, 0);

  ResetRunState();
  ApplyOptionString(nullptr);  // nothing to apply
  EXPECT_EQ(RunOptions.enableIniModelId, 0);
}

}  // namespace
}  // namespace zentrel
