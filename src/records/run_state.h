// The run state of one program run: options, status bits, the result code and the
// programming flags. These are process-wide records that every subsystem reads and
// writes directly; they are plain data on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zentrel {

// Every flag is a 32-bit integer holding 0 or 1.
struct RunOptionsRecord {
  // Keep options.
  int32_t keepDmiData = 0;
  int32_t keepPassword = 0;
  int32_t keepScPassword = 0;
  int32_t keepMasterLogo = 0;
  int32_t keepSlaveLogo = 0;
  int32_t keepBootBlock = 0;
  int32_t keepEscdData = 0;
  int32_t keepInvertEeprom = 0;
  int32_t keepHdcpKey = 0;
  int32_t keepKbc = 0;
  int32_t keepFingerprint = 0;
  int32_t keepBbvl = 0;
  int32_t keepEventLog = 0;
  int32_t keepSlpData = 0;
  int32_t keepAll = 0;
  int32_t clearDmiData = 0;
  int32_t writeBootBlock = 0;
  // Verify options.
  int32_t verifySize = 0;
  int32_t verifyModelId = 0;
  int32_t verifyChecksum = 0;
  int32_t verifyReleaseDate = 0;
  int32_t verifyPassword = 0;
  int32_t verifyPower = 0;
  // Function options.
  int32_t reboot = 0;
  int32_t shutdown = 0;
  int32_t executeFromNewBios = 0;
  int32_t loadDefaultCmos = 0;
  int32_t doNotFlashOldBios = 0;
  int32_t showLogo = 0;
  int32_t forceReadIni = 0;
  int32_t enableIniModelId = 0;
  char iniModelId[4] = {};
  // Run modes.
  int32_t force = 0;
  int32_t silent = 0;
  int32_t remote = 0;
  int32_t checkOnly = 0;  // --check: everything up to the programming request, nothing written
  int32_t checkJson = 0;  // --json with --check: the report as one JSON object
  int32_t restore = 0;        // --restore: a backup written back instead of an update
  int32_t restoreAnyway = 0;  // --restore-anyway: a backup of another machine or chip too
  std::string restoreFile;    // the backup --restore names (empty: the newest that matches)
  int32_t quiet = 0;      // --quiet: no line on standard error saying why a failed run ended
  int32_t autoFlash = 0;
  char fileName[260] = {};
  int32_t fileNameRelative = 0;
  int32_t fileNameGiven = 0;
  int32_t fileNameCut = 0;  // the /F: name was longer than fileName holds
  int32_t commandLineOptions = 0;
  int32_t keepChoiceGiven = 0;   // a switch that chooses what to keep was given
  int32_t helpRequested = 0;
  int32_t useBootCounter = 0;
  // Settings that nothing acts on but which are kept as read.
  int32_t pollingTime = 0;
  char ftpServer[260] = {};
  int32_t ftpServerSet = 0;
  char ftpFile[260] = {};
  int32_t ftpFileSet = 0;
  // Paths.
  std::string programDir;   // folder of the running module, with its trailing separator
  char exeName[52] = {};    // file name of the running module
  std::string settingsPath; // programDir + "setting.ini"
  // Run-state flags.
  int32_t imageLoaded = 0;
  int32_t keepDataPageReady = 0;
  int32_t flashInProgress = 0;
  int32_t alreadyRunning = 0;
  // 1 while the programming request is under way (worker running): nothing may start a
  // second flash, load into the buffer being programmed, or save meanwhile.
  int32_t programmingActive = 0;
};

// The SHA-256 of RomInfo's bytes once taken, with the address and length it was taken
// of (none while data is null); forgotten whenever the ROM copy is read anew.
struct RomDigestRecord {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  std::array<uint8_t, 32> sha256{};
};

extern RunOptionsRecord RunOptions;
extern uint32_t RunStatus;
extern int32_t ExitCode;
extern uint32_t ProgramFlags;
extern RomDigestRecord RomDigest;

// Puts every record of the run state (RunOptions, RunStatus, ExitCode, ProgramFlags,
// the image record, RomInfo and its digest) back to its program-load state: all zero or
// empty.
// Tests call it between cases.
void ResetRunState();

// RunStatus bits.
namespace status {
constexpr uint32_t kFoundBbvl = 0x1;          // T!MP
constexpr uint32_t kFoundBuCode = 0x4;        // BUT!
constexpr uint32_t kFoundDmi = 0x8;           // T!DM, DMT!, _SM_
constexpr uint32_t kFoundEscd = 0x20;         // T!NV, T!ES
constexpr uint32_t kFoundFingerprint = 0x40;  // T!PF
constexpr uint32_t kFoundInvertEeprom = 0x80; // T!KA
constexpr uint32_t kFoundKbc = 0x100;         // T!KB
constexpr uint32_t kFoundMasterLogo = 0x200;  // T!42
constexpr uint32_t kFoundPassword = 0x2000;   // T!PS
constexpr uint32_t kFoundScPassword = 0x4000; // T!SC
constexpr uint32_t kFoundSlaveLogo = 0x8000;  // T!43
constexpr uint32_t kRomInfoFromSettings = 0x40000;
constexpr uint32_t kDeviceOpenFailed = 0x80000;
constexpr uint32_t kRomInfoFailed = 0x100000;
constexpr uint32_t kPasswordFailed = 0x200000;
constexpr uint32_t kStartupFailureMask = 0x380000;
constexpr uint32_t kFoundHdcpKey = 0x800000;   // T!HK
constexpr uint32_t kFoundEventLog = 0x1000000; // T!EL
constexpr uint32_t kFoundSlpData = 0x2000000;  // T!SL
}  // namespace status

// ProgramFlags bits.
namespace flags {
constexpr uint32_t kVerifySize = 0x1;
constexpr uint32_t kVerifyModelId = 0x2;
constexpr uint32_t kVerifyChecksum = 0x4;
constexpr uint32_t kVerifyReleaseDate = 0x8;
constexpr uint32_t kVerifyPassword = 0x10;
constexpr uint32_t kVerifyPower = 0x20;
constexpr uint32_t kReboot = 0x40;
constexpr uint32_t kShutdown = 0x80;
constexpr uint32_t kExecuteFromNewBios = 0x100;
constexpr uint32_t kLoadDefaultCmos = 0x200;
constexpr uint32_t kKeepBbvl = 0x400;
constexpr uint32_t kKeepBootBlock = 0x800;
constexpr uint32_t kKeepBuCode = 0x1000;
constexpr uint32_t kKeepDmi = 0x4000;
constexpr uint32_t kKeepEscd = 0x8000;
constexpr uint32_t kKeepFingerprint = 0x10000;
constexpr uint32_t kKeepInvertEeprom = 0x20000;
constexpr uint32_t kKeepKbc = 0x40000;
constexpr uint32_t kKeepMasterLogo = 0x80000;
constexpr uint32_t kKeepPassword = 0x800000;
constexpr uint32_t kKeepScPassword = 0x1000000;
constexpr uint32_t kKeepSlaveLogo = 0x2000000;
constexpr uint32_t kKeepHdcpKey = 0x4000000;
constexpr uint32_t kKeepEventLog = 0x8000000;
constexpr uint32_t kKeepSlpData = 0x10000000;          // shares its bit with...
constexpr uint32_t kDoNotFlashOldBios = 0x10000000;    // ...refusing an older BIOS
constexpr uint32_t kKeepAllInteractive = 0x1F8FDC00;
constexpr uint32_t kKeepAllUnattended = 0x1F8FD000;
constexpr uint32_t kClearKeepBits = 0xE07033FF;        // AND mask clearing the fourteen keep bits
}  // namespace flags

}  // namespace zentrel
