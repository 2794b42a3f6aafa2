// Unattended runs that must not update: each ends with the status its failure has and
// leaves the ROM file exactly as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;

// Positions of the option string.
constexpr int kKeepDmi = 0;
constexpr int kKeepBootBlock = 5;
constexpr int kVerifyReleaseDate = 17;
constexpr int kVerifyModelId = 18;
constexpr int kVerifyChecksum = 19;
constexpr int kVerifySize = 20;
constexpr int kVerifyPower = 22;
constexpr int kExecuteFromNewBios = 27;

struct FailureCase {
  const char* name;
  const char* layout;
  std::vector<std::string> mkrom;
  std::optional<std::string> optionString;
  int status;
  enum class Driver { Beside, Missing } driver = Driver::Beside;
  bool programRequested = false;  // the failure is the programming request's own
  const char* said = "";          // the reason the run's last line names
};

std::vector<FailureCase> FailureCases() {
  using D = FailureCase::Driver;
  const std::string defaults = OptionString({kKeepDmi, kKeepBootBlock});
  auto with = [](std::initializer_list<int> on) { return OptionString(on); };
  return {
      {"SupportRefused", "corvane", {"--supported", "0"}, std::nullopt, 147, D::Beside, false, "Sorry! The BIOS can not support Zentrel!"},
      {"DriverMissingAsAdministrator", "corvane", {}, std::nullopt, 152, D::Missing},
      // The machine has no description: the driver starts no device.
      {"DriverCreatesNoDevice", "corvane", {"--set", "MACHINE.ROM=missing.bin"}, std::nullopt, 152, D::Beside, false, "Open flash.sys Fail"},
      {"RomInfoRequestFails", "corvane", {"--fail-request", "GetROMInfo"}, std::nullopt, 152, D::Beside, false, "DeviceIoControl failed, Error: 31"},
      {"RomReadFails", "corvane", {"--fail-request", "GetROMData:5"}, std::nullopt, 152, D::Beside, false, "DeviceIoControl failed, Error: 5"},
      {"ChecksumBad", "corvane", {"--new-broken", "bad-checksum"},
       with({kKeepDmi, kKeepBootBlock, kVerifyChecksum}), 146, D::Beside, false, "CheckSum check error !"},
      {"SizeMismatch", "corvane", {"--new-blocks", "17"}, with({kKeepDmi, kKeepBootBlock, kVerifySize}), 129, D::Beside, false, "File size compare error !"},
      {"ModelIdMismatch", "corvane", {"--new-model", "QQ"}, with({kKeepDmi, kKeepBootBlock, kVerifyModelId}), 144, D::Beside, false, "Model ID check error !"},
      {"OlderReleaseDate", "corvane", {"--new-date", "01/01/08"},
       with({kKeepDmi, kKeepBootBlock, kVerifyReleaseDate}), 145, D::Beside, false,
       "the image is not newer than the BIOS"},
      {"NoBiosSignature", "corvane", {"--new-broken", "no-signature"}, defaults, 128, D::Beside, false, "BIOS F-segment check error !"},
      {"AwardChecksumBad", "award", {"--new-broken", "bad-checksum"},
       with({kKeepDmi, kKeepBootBlock, kVerifyChecksum}), 146, D::Beside, false, "CheckSum check error !"},
      {"PhoenixModelIdMismatch", "phoenix", {"--new-model", "QQQ"},
       with({kKeepBootBlock, kVerifyModelId, kExecuteFromNewBios}), 144, D::Beside, false, "Model ID check error !"},
      {"ProgrammingFails", "corvane", {"--program-ah", "0x86"}, std::nullopt, 149, D::Beside, true, "Function not supported, Status: 0x86"},
      {"PowerCheckFails", "corvane", {"--power-check", "--ac-line", "0", "--battery-percent", "10"},
       with({kKeepDmi, kKeepBootBlock, kVerifyPower}), 128, D::Beside, false,
       "No AC adapter connected or battery is lower than 20%. Flash procedure will be cancelled."},
      // Short images are refused whatever the verify bits say (all off here).
      {"ShortCorvaneImage", "corvane", {"--new-blocks", "8"}, defaults, 129, D::Beside, false, "File size compare error !"},
      {"ShortAwardImage", "award", {"--new-blocks", "8"}, defaults, 129, D::Beside, false, "File size compare error !"},
      {"ShortPhoenixImage", "phoenix", {"--new-blocks", "8"}, with({kKeepBootBlock, kExecuteFromNewBios}), 129, D::Beside, false, "File size compare error !"},
  };
}

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

std::string LastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  const size_t cut = trimmed.rfind('\n');
  return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
}

class SilentFailureTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(SilentFailureTest, EndsWithItsStatusAndTheRomUnchanged) {
  const FailureCase& c = GetParam();
  UpdateWorld world(c.layout, c.mkrom);
  ASSERT_TRUE(world.Ready());
  // The updater's own refusals are tested: the tool takes what it would refuse.
  ASSERT_TRUE(world.MakeProgram(c.optionString, "update", {}, {"--force"}));
  if (c.driver == FailureCase::Driver::Missing) fs::remove(world.ProgramDir() + "/flash.sys");

  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, c.status) << Described(result);
  EXPECT_EQ(world.ProgramRequested(), c.programRequested) << world.Events();
  EXPECT_FALSE(world.Programmed()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
  if (c.driver == FailureCase::Driver::Missing) {
    EXPECT_NE(result.standardError.find("update: flash.sys was not found beside " + world.ProgramPath() + "\n"),
              std::string::npos)
        << Described(result);
  }
  // The last line says why, with the status a caller sees (a reason said already is
  // not said twice).
  if (c.driver == FailureCase::Driver::Missing) {
    EXPECT_EQ(LastLine(result.standardError), "update: flash.sys was not found beside " + world.ProgramPath());
  } else {
    EXPECT_EQ(LastLine(result.standardError).rfind("update: ends with status " + std::to_string(c.status) + ": " +
                                                       c.said,
                                                   0),
              0u)
        << result.standardError;
  }

  // --quiet: the same end without that line.
  const testing::ProcessResult quiet = world.RunSilent({"--quiet"});
  EXPECT_EQ(quiet.exitStatus, c.status) << Described(quiet);
  EXPECT_EQ(quiet.standardError.find("ends with status"), std::string::npos) << quiet.standardError;
}

INSTANTIATE_TEST_SUITE_P(Failures, SilentFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class UnprivilegedRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

// Another user may not install the driver: the run ends with the user's own status.
TEST_F(UnprivilegedRunTest, DriverMissingAsAnotherUserEndsWith150) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the administrator to run the program as another user";
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  fs::remove(world.ProgramDir() + "/flash.sys");
  world.OpenToEveryone();
  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT"};
  launch.asUnprivilegedUser = true;
  const testing::ProcessResult result = world.Run(launch);
  if (result.exitStatus == 127 || result.exitStatus == 126) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(result.exitStatus, 150) << Described(result);
  EXPECT_NE(result.standardError.find("flash.sys was not found beside "), std::string::npos) << Described(result);
  EXPECT_FALSE(world.Programmed());
  EXPECT_TRUE(world.RomUnchanged());

  // The same user with the driver beside the program still may not start it.
  ASSERT_TRUE(world.MakeProgram());
  world.OpenToEveryone();
  const testing::ProcessResult again = world.Run(launch);
  EXPECT_EQ(again.exitStatus, 150) << Described(again);
  EXPECT_NE(again.standardError.find("update: Zentrel needs administrator rights to update the BIOS\n"),
            std::string::npos)
      << Described(again);
  EXPECT_TRUE(world.RomUnchanged());

  // The administrator, in the same world, updates.
  launch.asUnprivilegedUser = false;
  const testing::ProcessResult admin = world.Run(launch);
  EXPECT_EQ(admin.exitStatus, 0) << Described(admin);
  EXPECT_TRUE(world.Programmed());
}

// The setup password guards unattended runs too.
class SetupPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_F(SetupPasswordTest, AWrongPasswordProgramsNothingAndTheRightOneUpdates) {
  struct Case {
    const char* typed;
    bool programmed;
    int status;
  };
  for (const Case& c : {Case{"wrong\n", false, 147}, Case{"", false, 147}, Case{"secret1\n", true, 0}}) {
    UpdateWorld world("corvane", {"--setup-password", "secret1"});
    ASSERT_TRUE(world.Ready());
    ASSERT_TRUE(world.MakeProgram());
    ASSERT_TRUE(world.WriteSettings("[VERIFY_FUNCTION]\nVerifyPASSWORD=1\n"));
    UpdateWorld::Launch launch;
    launch.arguments = {"/SILENT"};
    launch.standardInput = c.typed;
    const testing::ProcessResult result = world.Run(launch);
    // A silent run that programmed nothing never ends with 0: a password that was
    // wrong or not given is a refusal at start-up.
    EXPECT_EQ(result.exitStatus, c.status) << c.typed << Described(result);
    EXPECT_EQ(world.Programmed(), c.programmed) << c.typed << world.Events();
    EXPECT_EQ(world.RomUnchanged(), !c.programmed) << c.typed;
    // Nothing typed is ever printed.
    EXPECT_EQ(result.standardOutput.find("secret1"), std::string::npos);
  }
}

}  // namespace
}  // namespace zentrel::e2e
