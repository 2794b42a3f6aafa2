// The emulated machine's folder: machine.ini with every key the driver reads, the ROM
// and the newer image; and the password keys whose digest stands for the setup password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/run_state.h"
#include "support/temp_folder.h"
#include "tools/password_keys.h"
#include "tools/rom_builder.h"

namespace zentrel::tools {
namespace {

// Checks which keys the password dialog records for a typed text, and what WriteMachineFolder puts
// on disk. The password cases pass a text, flags and a brand through RecordedPasswordKeys and
// compare the bytes; the folder cases hand a MachineSpec to the writer and search the resulting
// machine.ini for complete lines. The expected ROM files come from a second build in process from
// the same RomSpec, so these comparisons need BuildRom to be repeatable. A failed build in this
// helper is recorded as a test failure but does not stop the caller.
BuiltRom Build(const RomSpec& romSpec) {
  BuiltRom rom;
  std::string error;
  EXPECT_TRUE(BuildRom(romSpec, &rom, &error)) << error;
  return rom;
}

// Keys recorded by the password dialog, by ROM flags and brand signature.
struct KeysCase {
  const char* name;
  const char* typed;
  uint32_t flags;
  // Takes precedence over the layout bits: with it set, even the Phoenix flag yields scan codes.
  bool brand;
  std::vector<uint8_t> keys;
};

class PasswordKeysTest : public ::testing::TestWithParam<KeysCase> {};

TEST_P(PasswordKeysTest, RecordsWhatTheDialogRecords) {
  EXPECT_EQ(RecordedPasswordKeys(GetParam().typed, GetParam().flags, GetParam().brand), GetParam().keys);
}

// Without the brand, flags 0 or Award give scan codes for letters and digits only, so "a-b c;"
// becomes 1E 30 2E. Phoenix gives lower-case characters and keeps ';' but drops '-', so "Ab;1-"
// becomes a, b, ; and 1. With the brand, '-', space and ';' have codes too: 0C, 39 and 27. Shift
// leaves no trace, so "!" is recorded like "1", and keys after the eighth are ignored.
INSTANTIATE_TEST_SUITE_P(
    Modes, PasswordKeysTest,
    ::testing::Values(KeysCase{"ScanCodes", "abc", 0, false, {0x1E, 0x30, 0x2E}},
                      KeysCase{"ScanCodesIgnoreCase", "ABC", layout::kAward, false, {0x1E, 0x30, 0x2E}},
                      KeysCase{"ScanCodesDigits", "1290", 0, false, {0x02, 0x03, 0x0A, 0x0B}},
                      KeysCase{"ScanCodesShiftedDigit", "!", 0, false, {0x02}},
                      KeysCase{"ScanCodesDropPunctuation", "a-b c;", 0, false, {0x1E, 0x30, 0x2E}},
                      KeysCase{"AtMostEightKeys", "abcdefghij", 0, false, {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23}},
                      KeysCase{"Characters", "Ab;1-", layout::kPhoenix, false, {'a', 'b', ';', '1'}},
                      KeysCase{"BothLayoutBitsUseCharacters", "Ab", 0x18, false, {'a', 'b'}},
                      KeysCase{"BrandScanCodes", "a-b ;", layout::kPhoenix, true, {0x1E, 0x0C, 0x30, 0x39, 0x27}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordDigestTest, Sha256OfTheRecordedKeys) {
  EXPECT_EQ(Sha256Hex({'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // No keys still give a digest, that of an empty message, rather than an empty string.
  EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

class MachineFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  zentrel::testing::TempFolder folder_{"zentrel-machine"};
};

TEST_F(MachineFolderTest, WritesIniRomAndNewImage) {
  MachineSpec machine;
  machine.rom = DefaultRomSpec(layout::Kind::Award);
  machine.setupPassword = "abc";
  // The part before the dot names the section. FAIL_REQUEST is there by default with an empty
  // value and has to be overwritten, while [extra] has to be created.
  machine.extra = {{"FAULTS.FAIL_REQUEST", "GetROMData:5"}, {"extra.NOTE", "x"}};
  std::string error;
  ASSERT_TRUE(WriteMachineFolder(folder_.path(), machine, &error)) << error;

  const std::string ini = zentrel::testing::ReadTextFile(folder_ / "machine.ini");
  // The newline pins the end of a value, so FLAGS=0x8 cannot match FLAGS=0x80. The search ignores
  // order and section, except in the last entry, which ties NOTE to [extra]. The address is 4 GiB
  // minus 16 blocks of 0x10000 bytes: 0x100000000 - 0x100000 = 0xFFF00000.
  for (const char* line :
       {"[MACHINE]\n", "ROM=rom.bin\n", "PHYSICAL_ADDRESS=0xFFF00000\n", "FLAGS=0x8\n", "ROM_TYPE=SST 49LF008A\n",
        "F_SEGMENT=0xF0000\n", "LOCK_BIT_BASE=0xFFB00002\n", "ROM_INFO_EBX=0x0\n", "PLATFORM=NT\n", "[FIRMWARE]\n",
        "SUPPORTED=1\n", "ROM_INFO=1\n", "ROM_INFO_AH=0x0\n", "ZSBI=1\n", "BRAND=0\n",
        // The scan codes 1E 30 2E of "abc".
        "SETUP_PASSWORD_SHA256=068afd9ffa954fd255396c87e16a7f3c3694d3119931395647093728e8bca03f\n",
        "PROGRAM_AH=0x0\n", "[POWER]\n", "AC_LINE=1\n", "BATTERY_PERCENT=100\n", "BATTERY_FLAG=1\n", "[SMBIOS]\n",
        "BIOS_VERSION=V1.20 ZT\n", "[FAULTS]\n", "FAIL_REQUEST=GetROMData:5\n", "SERVICE_START_MS=0\n",
        "PROGRAM_MS=0\n", "[extra]\nNOTE=x\n"}) {
    EXPECT_NE(ini.find(line), std::string::npos) << line;
  }
  // The loop above would also pass with both lines present, hence this separate search for the
  // empty one.
  EXPECT_EQ(ini.find("FAIL_REQUEST=\n"), std::string::npos);  // replaced in place, not added

  const std::string romFile = zentrel::testing::ReadTextFile(folder_ / "rom.bin");
  const std::string newFile = zentrel::testing::ReadTextFile(folder_ / "new.bin");
  const BuiltRom rom = Build(machine.rom);
  const BuiltRom newer = Build(NewerImageOf(machine.rom));
  // The string is made from iterators, so zero bytes in the ROM do not cut it short.
  EXPECT_EQ(romFile, std::string(rom.bytes.begin(), rom.bytes.end()));
  EXPECT_EQ(newFile, std::string(newer.bytes.begin(), newer.bytes.end()));
}

TEST_F(MachineFolderTest, FlagsFollowTheLayoutAndPowerCheck) {
  MachineSpec machine;
  machine.rom = DefaultRomSpec(layout::Kind::Phoenix);
  machine.powerCheck = true;
  machine.writeNewImage = false;
  machine.romFile = "current.rom";
  std::string error;
  ASSERT_TRUE(WriteMachineFolder(folder_.path(), machine, &error)) << error;
  const std::string ini = zentrel::testing::ReadTextFile(folder_ / "machine.ini");
  // The Phoenix bit 0x10 and the power check bit 0x2 combine to 0x12.
  EXPECT_NE(ini.find("FLAGS=0x12\n"), std::string::npos);
  EXPECT_NE(ini.find("ROM=current.rom\n"), std::string::npos);
  // Without a setup password the key has to be absent, not present with the digest of no keys.
  EXPECT_EQ(ini.find("SETUP_PASSWORD_SHA256"), std::string::npos);
  EXPECT_TRUE(zentrel::testing::FileExists(folder_ / "current.rom"));
  EXPECT_FALSE(zentrel::testing::FileExists(folder_ / "new.bin"));
}

TEST_F(MachineFolderTest, PhoenixPasswordIsRecordedAsCharacters) {
  MachineSpec machine;
  machine.rom = DefaultRomSpec(layout::Kind::Phoenix);
  machine.setupPassword = "ABC";
  BuiltRom rom = Build(machine.rom);
  std::string text;
  std::string error;
  ASSERT_TRUE(MachineIniText(machine, rom, &text, &error)) << error;
  // Upper-case input is recorded in lower case, so the digest is over the characters a, b and c,
  // not over the scan codes 1E 30 2E.
  EXPECT_NE(text.find("SETUP_PASSWORD_SHA256=" + Sha256Hex({'a', 'b', 'c'}) + "\n"), std::string::npos);
}

TEST_F(MachineFolderTest, RefusesAKeyWithoutSection) {
  MachineSpec machine;
  machine.extra = {{"NOSECTION", "1"}};
  std::string error;
  // A key without a dot names no section. The refusal has to come before machine.ini is created,
  // so that a failed call leaves no settings file behind.
  EXPECT_FALSE(WriteMachineFolder(folder_.path(), machine, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(zentrel::testing::FileExists(folder_ / "machine.ini"));
}

}  // namespace
}  // namespace zentrel::tools
