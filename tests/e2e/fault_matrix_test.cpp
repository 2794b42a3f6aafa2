// Every device request of a run made to fail in turn, and the firmware refusing in
// turn, in unattended and in interactive terminal runs of the real program: each ends
// with its message and exit status, and the ROM file changes only when programming
// succeeded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

constexpr char kPassword[] = "secret1";
constexpr char kMainWindow[] = "== Zentrel V1.06.05 ==";
constexpr char kPasswordDialog[] = "== Password Check ==";
constexpr int kKeepBootBlock = 5;
constexpr int kExecuteFromNewBios = 27;

// The box a failed device call shows, whatever the mode: its caption is the request's
// title.
std::string DeviceCallFailed(const std::string& title) {
  return "== " + title + " ==\nDeviceIoControl failed, Error: 31";
}

std::string NotSupported(const std::string& caption, const std::string& ah) {
  return "== " + caption + " ==\nFunction not supported, Status: " + ah;
}

struct FaultRow {
  const char* name;
  std::vector<std::string> mkrom;
  int status;
  bool programmed;
  std::vector<std::string> messages;         // in this order, in both runs
  std::vector<std::string> interactiveOnly;  // in this order, only where boxes and lines are shown
  bool windowShown = true;                   // interactive: the main window opened
  const char* failedTitle = nullptr;         // the request the driver failed
  // A setup password the user types and verifyPassword on.
  bool password = false;
  const char* layout = "corvane";
  int silentStatus = -1;  // where a silent run ends otherwise (-1: with `status`)
};

const std::vector<FaultRow>& Rows() {
  static const std::vector<FaultRow> rows = {
      {"NoFault", {}, 0, true, {}, {"Program BIOS OK !!!!!!"}},
      // The ROM cannot be described or read: nothing is loaded or flashed.
      {"GetROMInfoPre", {"--fail-request", "GetROMInfo_Pre"}, 152, false,
       {DeviceCallFailed("GetROMInfo_Pre"), "Get ROM Info Fail !"}, {}, false, "GetROMInfo_Pre"},
      {"GetROMInfo", {"--fail-request", "GetROMInfo"}, 152, false,
       {DeviceCallFailed("GetROMInfo"), "Get ROM Info Fail !"}, {}, false, "GetROMInfo"},
      {"GetROMData", {"--fail-request", "GetROMData"}, 152, false,
       {DeviceCallFailed("GetROMData"), "Get ROM Info Fail !"}, {}, false, "GetROMData"},
      {"ProgramFlashRom", {"--fail-request", "Program Flash ROM"}, 149, false, {DeviceCallFailed("Program Flash ROM")},
       {"Program ROM Fail !", "Program BIOS Error !!!!!!"}, true, "Program Flash ROM"},
      // Titles match without regard to case.
      {"ProgramFlashRomInLowerCase", {"--fail-request", "program flash rom"}, 149, false,
       {DeviceCallFailed("Program Flash ROM")}, {"Program ROM Fail !", "Program BIOS Error !!!!!!"}, true,
       "Program Flash ROM"},
      {"CheckSupport", {"--fail-request", "Check Support Zentrel"}, 147, false,
       {DeviceCallFailed("Check Support Zentrel")}, {}, false, "Check Support Zentrel"},
      // A wrong password and a password check that cannot be made alike: nothing was
      // updated, so the run ends as refused at start-up, in a window as when silent.
      {"SetChkSetupPasswd", {"--fail-request", "SetChkSetupPasswd"}, 147, false,
       {kPasswordDialog, DeviceCallFailed("SetChkSetupPasswd"), "Password Check Error !"}, {}, false,
       "SetChkSetupPasswd", true, "corvane", 147},
      // The firmware cannot be asked whether a password is set: the check is not
      // skipped, the run ends as after any failed device call, before the window.
      {"AskSetupPasswd", {"--fail-request", "AskSetupPasswd"}, 152, false, {DeviceCallFailed("AskSetupPasswd")},
       {}, false, "AskSetupPasswd", true},
      {"ZSBICheck", {"--fail-request", "ZSBICheck"}, 152, false, {DeviceCallFailed("ZSBICheck")},
       {"Check BIOS Support Fail !"}, true, "ZSBICheck"},
      // Without the brand answer the keys are recorded as characters, which this
      // machine's password was set as.
      {"AskIsTavikModel", {"--fail-request", "AskIsTavikModel"}, 0, true,
       {kPasswordDialog, DeviceCallFailed("AskIsTavikModel")}, {"Program BIOS OK !!!!!!"}, true, "AskIsTavikModel",
       true, "phoenix"},
      // The firmware answers "not supported" or a non-zero AH.
      {"SupportRefused", {"--supported", "0"}, 147, false, {"Sorry! The BIOS can not support Zentrel!"}, {}, false},
      {"RomInfoNotSupported", {"--rom-info", "0"}, 152, false,
       {NotSupported("GetROMInfo", "0x86"), "Get ROM Info Fail !"}, {}, false},
      {"RomInfoAh", {"--rom-info-ah", "0x01"}, 152, false, {NotSupported("GetROMInfo", "0x1"), "Get ROM Info Fail !"},
       {}, false},
      {"ZsbiNotSupported", {"--zsbi", "0"}, 152, false, {}, {"Check BIOS Support Fail !"}, true},
      {"ProgramAh", {"--program-ah", "0x88"}, 149, false, {NotSupported("Write ROM", "0x88")},
       {"Program ROM Fail !", "Program BIOS Error !!!!!!"}, true},
  };
  return rows;
}

enum class Mode { Silent, Interactive };

struct FaultCase {
  FaultRow row;
  Mode mode;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.row.name << (c.mode == Mode::Silent ? " silent" : " interactive");
}

std::vector<FaultCase> Cases() {
  std::vector<FaultCase> cases;
  for (const FaultRow& row : Rows()) {
    for (Mode mode : {Mode::Silent, Mode::Interactive}) cases.push_back({row, mode});
  }
  return cases;
}

// The texts appear in this order.
::testing::AssertionResult InOrder(const std::string& shown, const std::vector<std::string>& texts) {
  size_t from = 0;
  for (const std::string& text : texts) {
    const size_t at = shown.find(text, from);
    if (at == std::string::npos) return ::testing::AssertionFailure() << "missing (in order): " << text;
    from = at + text.size();
  }
  return ::testing::AssertionSuccess();
}

class FaultMatrixTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(FaultMatrixTest, EndsWithItsMessageAndStatus) {
  const FaultRow& row = GetParam().row;
  const bool silent = GetParam().mode == Mode::Silent;
  std::vector<std::string> mkrom = row.mkrom;
  if (row.password) mkrom.insert(mkrom.end(), {"--setup-password", kPassword});
  UpdateWorld world(row.layout, mkrom);
  ASSERT_TRUE(world.Ready());
  // A Phoenix ROM copy names no flash module of its own: the new image's runs.
  ASSERT_TRUE(world.Layout() == "phoenix" ? world.MakeProgram(OptionString({kKeepBootBlock, kExecuteFromNewBios}))
                                          : world.MakeProgram());
  if (row.password) {
    ASSERT_TRUE(world.WriteSettings("[VERIFY_FUNCTION]\nVerifyPASSWORD=1\n"));
  }

  UpdateWorld::Launch launch;
  if (silent) launch.arguments = {"/SILENT"};
  // The user agrees to everything: OK to every box, and the password when asked.
  if (row.password) launch.standardInput = std::string(kPassword) + "\n";
  for (int i = 0; i < 24; ++i) launch.standardInput += "OK\n";
  const testing::ProcessResult result = world.Run(launch);
  const std::string& shown = result.standardOutput;

  EXPECT_EQ(result.exitStatus, silent && row.silentStatus >= 0 ? row.silentStatus : row.status) << Described(result);
  EXPECT_TRUE(InOrder(shown, row.messages)) << shown;
  if (silent) {
    // The quiet rules: the flash path shows no box and no line of its own.
    for (const std::string& text : row.interactiveOnly) EXPECT_EQ(shown.find(text), std::string::npos) << text;
    EXPECT_EQ(shown.find(kMainWindow), std::string::npos) << shown;
  } else {
    EXPECT_TRUE(InOrder(shown, row.interactiveOnly)) << shown;
    EXPECT_EQ(shown.find(kMainWindow) != std::string::npos, row.windowShown) << shown;
  }
  if (row.failedTitle) {
    EXPECT_NE(world.Events().find(std::string("request title=") + row.failedTitle + " error=31"), std::string::npos)
        << world.Events();
  }

  EXPECT_EQ(world.Programmed(), row.programmed) << world.Events();
  if (row.programmed) {
    // The new image with the machine's own DMI data (a Corvane default) and boot block.
    const bool phoenix = world.Layout() == "phoenix";
    const std::vector<std::string> kept = phoenix ? std::vector<std::string>{} : std::vector<std::string>{"dmiArea"};
    EXPECT_TRUE(RomHoldsUpdate(world, Inspect(world.Layout(), world.RomPath(), false), kept, true));
  } else {
    EXPECT_TRUE(world.RomUnchanged());
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrixTest, ::testing::ValuesIn(Cases()), [](const auto& info) {
  return std::string(info.param.row.name) + (info.param.mode == Mode::Silent ? "Silent" : "Interactive");
});

}  // namespace
}  // namespace zentrel::e2e
