#include "records/run_options.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "records/run_state.h"

namespace zentrel {
namespace {

struct OptionBit {
  int32_t RunOptionsRecord::*field;
  uint32_t bit;
};

constexpr OptionBit kKeepBits[] = {
    {&RunOptionsRecord::keepBbvl, flags::kKeepBbvl},
    {&RunOptionsRecord::keepBootBlock, flags::kKeepBootBlock},
    {&RunOptionsRecord::keepDmiData, flags::kKeepDmi},
    {&RunOptionsRecord::keepEscdData, flags::kKeepEscd},
    {&RunOptionsRecord::keepFingerprint, flags::kKeepFingerprint},
    {&RunOptionsRecord::keepInvertEeprom, flags::kKeepInvertEeprom},
    {&RunOptionsRecord::keepKbc, flags::kKeepKbc},
    {&RunOptionsRecord::keepMasterLogo, flags::kKeepMasterLogo},
    {&RunOptionsRecord::keepPassword, flags::kKeepPassword},
    {&RunOptionsRecord::keepScPassword, flags::kKeepScPassword},
    {&RunOptionsRecord::keepSlaveLogo, flags::kKeepSlaveLogo},
    {&RunOptionsRecord::keepHdcpKey, flags::kKeepHdcpKey},
    {&RunOptionsRecord::keepEventLog, flags::kKeepEventLog},
    {&RunOptionsRecord::keepSlpData, flags::kKeepSlpData},
};

constexpr OptionBit kFunctionBits[] = {
    {&RunOptionsRecord::verifySize, flags::kVerifySize},
    {&RunOptionsRecord::verifyModelId, flags::kVerifyModelId},
    {&RunOptionsRecord::verifyChecksum, flags::kVerifyChecksum},
    {&RunOptionsRecord::verifyReleaseDate, flags::kVerifyReleaseDate},
    {&RunOptionsRecord::verifyPassword, flags::kVerifyPassword},
    {&RunOptionsRecord::verifyPower, flags::kVerifyPower},
    {&RunOptionsRecord::reboot, flags::kReboot},
    {&RunOptionsRecord::shutdown, flags::kShutdown},
    {&RunOptionsRecord::executeFromNewBios, flags::kExecuteFromNewBios},
    {&RunOptionsRecord::loadDefaultCmos, flags::kLoadDefaultCmos},
    {&RunOptionsRecord::doNotFlashOldBios, flags::kDoNotFlashOldBios},
};

struct KeepPosition {
  int position;
  int32_t RunOptionsRecord::*field;
  uint32_t bit;
};

constexpr KeepPosition kKeepPositions[] = {
    {0, &RunOptionsRecord::keepDmiData, flags::kKeepDmi},
    {1, &RunOptionsRecord::keepPassword, flags::kKeepPassword},
    {2, &RunOptionsRecord::keepScPassword, flags::kKeepScPassword},
    {3, &RunOptionsRecord::keepMasterLogo, flags::kKeepMasterLogo},
    {4, &RunOptionsRecord::keepSlaveLogo, flags::kKeepSlaveLogo},
    {5, &RunOptionsRecord::keepBootBlock, flags::kKeepBootBlock},
    {6, &RunOptionsRecord::keepEscdData, flags::kKeepEscd},
    {8, &RunOptionsRecord::keepInvertEeprom, flags::kKeepInvertEeprom},
    {9, &RunOptionsRecord::keepHdcpKey, flags::kKeepHdcpKey},
    {10, &RunOptionsRecord::keepKbc, flags::kKeepKbc},
    {11, &RunOptionsRecord::keepFingerprint, flags::kKeepFingerprint},
    {13, &RunOptionsRecord::keepBbvl, flags::kKeepBbvl},
    {14, &RunOptionsRecord::keepEventLog, flags::kKeepEventLog},
    {15, &RunOptionsRecord::keepSlpData, flags::kKeepSlpData},
};

struct FlagPosition {
  int position;
  int32_t RunOptionsRecord::*field;
};

// Taken from the string only when force is off.
constexpr FlagPosition kVerifyPositions[] = {
    {17, &RunOptionsRecord::verifyReleaseDate}, {18, &RunOptionsRecord::verifyModelId},
    {19, &RunOptionsRecord::verifyChecksum},    {20, &RunOptionsRecord::verifySize},
    {21, &RunOptionsRecord::verifyPassword},    {22, &RunOptionsRecord::verifyPower},
};

// Taken from the string in every case.
constexpr FlagPosition kAlwaysPositions[] = {
    {23, &RunOptionsRecord::showLogo},         {26, &RunOptionsRecord::loadDefaultCmos},
    {27, &RunOptionsRecord::executeFromNewBios}, {28, &RunOptionsRecord::forceReadIni},
    {29, &RunOptionsRecord::doNotFlashOldBios}, {30, &RunOptionsRecord::enableIniModelId},
};

void OrBits(const OptionBit* begin, const OptionBit* end) {
  for (const OptionBit* entry = begin; entry != end; ++entry) {
    if (RunOptions.*(entry->field)) ProgramFlags |= entry->bit;
  }
}

}  // namespace

void StoreDefaultOptions() {
  RunOptionsRecord defaults;
  defaults.programDir = std::move(RunOptions.programDir);
  defaults.settingsPath = std::move(RunOptions.settingsPath);
  std::memcpy(defaults.exeName, RunOptions.exeName, sizeof defaults.exeName);
  // A check comes from the long options, before start-up; it shows and asks nothing.
  defaults.checkOnly = RunOptions.checkOnly;
  defaults.checkJson = RunOptions.checkJson;
  defaults.restore = RunOptions.restore;
  defaults.restoreAnyway = RunOptions.restoreAnyway;
  defaults.restoreFile = RunOptions.restoreFile;
  defaults.quiet = RunOptions.quiet;
  defaults.silent = RunOptions.checkOnly;
  defaults.remote = RunOptions.checkOnly;
  defaults.keepDmiData = 1;
  defaults.keepBootBlock = 1;
  defaults.fileNameRelative = 1;
  defaults.pollingTime = 5;
  RunOptions = std::move(defaults);
  ExitCode = 0;
  ProgramFlags = 0;
  RunStatus = 0;
}

bool ChoosesKeptData(int32_t RunOptionsRecord::*field) {
  return field == &RunOptionsRecord::keepAll || field == &RunOptionsRecord::keepDmiData ||
         field == &RunOptionsRecord::keepBootBlock || field == &RunOptionsRecord::keepPassword ||
         field == &RunOptionsRecord::writeBootBlock || field == &RunOptionsRecord::clearDmiData;
}

void ApplyKeepOptions() { OrBits(std::begin(kKeepBits), std::end(kKeepBits)); }

void ApplyFunctionOptions() { OrBits(std::begin(kFunctionBits), std::end(kFunctionBits)); }

void ApplyOptionString(const char* options) {
  if (!options) return;
  auto on = [options](int position) { return options[position] == '1' ? 1 : 0; };

  // Only a switch that chooses what to keep makes the maker's keep choices give way:
  // /REB or /F: must not let the image overwrite the machine's passwords.
  if (!RunOptions.keepChoiceGiven) {
    for (const KeepPosition& keep : kKeepPositions) {
      const int32_t value = on(keep.position);
      RunOptions.*(keep.field) = value;
      if (value) ProgramFlags |= keep.bit;
      else ProgramFlags &= ~keep.bit;
    }
  }
  if (!RunOptions.commandLineOptions) {
    RunOptions.reboot = on(24);
    if (on(25)) {
      RunOptions.shutdown = 1;
      RunOptions.reboot = 0;  // a shutdown wins over a restart
    } else {
      RunOptions.shutdown = 0;
    }
  }
  if (!RunOptions.force) {
    for (const FlagPosition& verify : kVerifyPositions) RunOptions.*(verify.field) = on(verify.position);
  }
  for (const FlagPosition& always : kAlwaysPositions) RunOptions.*(always.field) = on(always.position);
  if (on(30)) {
    std::memcpy(RunOptions.iniModelId, options + 31, 3);
    RunOptions.iniModelId[3] = '\0';
  }
}

int ExitStatusOf(int32_t exitCode) {
  static constexpr int kStatus[] = {
      0,    // 0 success, or the boot counter is used up
      146,  // 1 checksum
      129,  // 2 size
      144,  // 3 model ID
      145,  // 4 release date
      149,  // 5 programming failed
      152,  // 6 flash device or driver service
      147,  // 7 firmware support check
      128,  // 8 another instance
      129,  // 9 file did not open
      129,  // 10 file read failed
      128,  // 11 BIOS signature
      132,  // 12 no memory for the ROM copy
      150,  // 13 driver service, not an administrator
      0,    // 14 user kept the DMI data
      0,    // 15 user kept the boot block
      128,  // 16 power check
      128,  // 17 help switch
      131,  // 18 a file or folder the run needs cannot be used (unusable_file.h)
      128,  // 19 image refused: no trusted signature, a kept area outside its table's bytes,
            //    a resulting ROM without a flash module
  };
  if (exitCode < 0 || exitCode >= static_cast<int32_t>(std::size(kStatus))) return 128;
  return kStatus[exitCode];
}

}  // namespace zentrel
