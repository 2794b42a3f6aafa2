// The backup before every write: the ROM as read at start-up, byte for byte, with its
// digest, under a name of the time, the model and the version; never over an earlier
// backup; and no write at all when it cannot be kept.
#include "flash/update_backup.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flash/flash_sequence.h"
#include "flash_fixture.h"
#include "platform/host/utc_time.h"
#include "records/bios_image.h"
#include "records/run_state.h"

namespace zentrel::flashtest {
namespace {

// Runs the flash sequence against the fixture's fake firmware and checks the backup it leaves
// under the system root. The clock is fixed, so the file name is known in advance and a second run
// meets the same name. BackupFileName and Sha256Hex are checked on their own first; the later
// tests call FlashBios and compare the files on disk with rom, which stands for the contents read
// at start-up. The last group blocks the backup folder and checks that the run stops before
// programming.
constexpr int64_t kMoment = 1797631536;  // 2026-12-18T22:05:36Z
constexpr char kBackupName[] = "20261218T220536Z-ZT1-V1.20.bin";

// Calls OpenSSL directly, so the expected digest does not come from the Sha256Hex under test. Each
// snprintf writes two digits and a zero that the next one overwrites; the last zero fills the 65th
// byte.
std::string DigestOf(const std::vector<uint8_t>& bytes) {
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  char hex[2 * SHA256_DIGEST_LENGTH + 1];
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

struct NameCase {
  const char* model;
  const char* version;
  const char* expected;
};

// Characters outside the plain set each become one underscore: "1/2 beta" gives "1_2_beta".
// "../.." keeps its dots as ".._..", harmless once the slash is gone, while an empty part or a
// bare ".." becomes "unknown".
const NameCase kNameCases[] = {
    {"ZT1", "V1.20", "20261218T220536Z-ZT1-V1.20.bin"},
    // A folder separator or a blank in the version never reaches the file name.
    {"ZT", "1/2 beta", "20261218T220536Z-ZT-1_2_beta.bin"},
    {"ZT", "../..", "20261218T220536Z-ZT-.._...bin"},
    {"", "", "20261218T220536Z-unknown-unknown.bin"},
    {"Z\xe9T", "..", "20261218T220536Z-Z_T-unknown.bin"},
};

class BackupNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(BackupNameTest, TakesTimeModelAndVersionAsPlainCharacters) {
  const NameCase& c = GetParam();
  EXPECT_EQ(BackupFileName("20261218T220536Z", c.model, c.version), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, BackupNameTest, ::testing::ValuesIn(kNameCases));

TEST(Sha256HexTest, GivesTheStandardDigest) {
  const std::string abc = "abc";
  EXPECT_EQ(Sha256Hex(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

class UpdateBackupTest : public FlashFixture {
 protected:
  void SetUp() override {
    FlashFixture::SetUp();
    platform::SetUtcNowForTesting(kMoment);
    // i * 31 alone repeats every 256 bytes; i / 4096 shifts each 4 KiB page by one, so offset 0
    // holds 0 and offset 4096 holds 1. A backup with pages swapped or repeated would not compare
    // equal.
    for (uint32_t i = 0; i < kRomSize; ++i) rom[i] = static_cast<uint8_t>(i * 31 + i / 4096);
    std::memcpy(RomInfo.modelId, "ZT1", 4);
    std::strcpy(RomInfo.version, "V1.20");
    boxes.answers = {platform::IDCANCEL};  // no restart now
  }
  void TearDown() override {
    // Releases the fixed clock, which would otherwise carry over into later tests of the same
    // process.
    platform::SetUtcNowForTesting(std::nullopt);
    FlashFixture::TearDown();
  }
  std::string Backups() const { return systemRoot / "backups"; }
};

TEST_F(UpdateBackupTest, EveryProgrammingRunKeepsTheRomAsItWasWithItsDigest) {
  const std::vector<uint8_t> before = rom;
  bool backupThereWhenProgramming = false;
  // Looks at the disk from inside the program request. A backup written after programming could
  // still pass the checks below, but not this one.
  firmware.script.duringProgramming = [&] {
    backupThereWhenProgramming = testing::ReadFileBytes(Backups() + "/" + kBackupName) == before;
  };
  FlashBios(page);
  ASSERT_EQ(ExitCode, 0);
  EXPECT_TRUE(backupThereWhenProgramming) << "the backup is whole before the request";
  EXPECT_EQ(testing::ReadFileBytes(Backups() + "/" + kBackupName), before);
  // The digest, two spaces and the bare file name form the line that sha256sum -c reads from
  // within the folder.
  EXPECT_EQ(testing::ReadTextFile(Backups() + "/" + kBackupName + ".sha256"),
            DigestOf(before) + "  " + kBackupName + "\n");
}

TEST_F(UpdateBackupTest, ASecondRunInTheSameSecondKeepsTheFirstBackup) {
  FlashBios(page);
  // A run leaves rom as it was, so copying it after the first call still gives what that call
  // backed up.
  const std::vector<uint8_t> first = rom;
  rom[0] ^= 0xFF;  // the second run found another ROM
  RunOptions.imageLoaded = 1;
  boxes.answers = {platform::IDCANCEL};
  FlashBios(page);
  EXPECT_EQ(testing::ReadFileBytes(Backups() + "/" + kBackupName), first);
  // The counter goes before the extension, and the digest file takes the numbered name too.
  EXPECT_EQ(testing::ReadFileBytes(Backups() + "/20261218T220536Z-ZT1-V1.20-2.bin"), rom);
  EXPECT_TRUE(testing::FileExists(Backups() + "/20261218T220536Z-ZT1-V1.20-2.bin.sha256"));
}

TEST_F(UpdateBackupTest, ALinkUnderTheBackupsNameIsNeitherFollowedNorReplaced) {
  ASSERT_TRUE(std::filesystem::create_directories(Backups()));
  const std::string victim = systemRoot / "victim";
  ASSERT_TRUE(testing::WriteTextFile(victim, "not a backup"));
  std::error_code linkError;
  std::filesystem::create_symlink(victim, Backups() + "/" + kBackupName, linkError);
  if (linkError == std::errc::function_not_supported || linkError == std::errc::operation_not_supported) {
    GTEST_SKIP() << "this file system makes no symbolic links";
  }
  ASSERT_FALSE(linkError) << linkError.message();
  FlashBios(page);
  EXPECT_EQ(ExitCode, 0);
  EXPECT_EQ(testing::ReadTextFile(victim), "not a backup");
  EXPECT_TRUE(std::filesystem::is_symlink(Backups() + "/" + kBackupName));
  EXPECT_EQ(testing::ReadFileBytes(Backups() + "/20261218T220536Z-ZT1-V1.20-2.bin"), rom);
}

// The zsbi request comes before the backup, so its failure ends the run with code 6 and no file
// under the backup's name.
TEST_F(UpdateBackupTest, ARunRefusedBeforeProgrammingKeepsNoBackup) {
  firmware.script.zsbiSucceeds = false;
  FlashBios(page);
  EXPECT_EQ(ExitCode, 6);
  EXPECT_FALSE(std::filesystem::exists(Backups() + "/" + kBackupName));
}

struct BackupFailureCase {
  Mode mode;
  bool box;
  std::vector<std::string> lines;
};

// Adds the parameter through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class BackupFailureTest : public UpdateBackupTest, public ::testing::WithParamInterface<BackupFailureCase> {};

TEST_P(BackupFailureTest, NothingIsProgrammedAndTheRunSaysWhy) {
  const BackupFailureCase& c = GetParam();
  ApplyMode(c.mode);
  RunOptions.reboot = 1;
  // A file where the folder should be: the backup cannot be written, whoever runs it.
  ASSERT_TRUE(testing::WriteTextFile(Backups(), "in the way"));
  ::testing::internal::CaptureStderr();
  FlashBios(page);
  const std::string standardError = ::testing::internal::GetCapturedStderr();

  const std::string message = "Could not write the ROM backup " + Backups() + "/" + kBackupName +
                              ": Not a directory (ENOTDIR). Nothing was programmed.";
  EXPECT_EQ(ExitCode, 18);
  EXPECT_EQ(firmware.Calls(), (std::vector<std::string>{"open", "zsbi", "close"}));
  EXPECT_EQ(BoxTexts(), c.box ? std::vector<std::string>{message} : std::vector<std::string>{});
  EXPECT_EQ(page.statusList.lines, c.lines);
  EXPECT_NE(standardError.find(message), std::string::npos) << standardError;
  EXPECT_TRUE(ClosePosted());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BackupFailureTest,
    ::testing::Values(BackupFailureCase{Mode::Interactive, true, {"Backup ROM Error !! Nothing was programmed."}},
                      BackupFailureCase{Mode::Silent, false, {}},
                      BackupFailureCase{Mode::Remote, false, {"Backup ROM Error !! Nothing was programmed."}}),
    [](const auto& info) { return std::string(ModeName(info.param.mode)); });

}  // namespace
}  // namespace zentrel::flashtest
