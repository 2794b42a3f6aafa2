// machine.ini: every key with its default, good and bad values, and any bytes read
// without harm.
#include "platform/machine/machine_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <functional>
#include <random>

#include "records/run_state.h"
#include "platform/files/atomic_file.h"
#include "platform/files/unchanged_file_cache.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

class MachineConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_F(MachineConfigTest, NumbersAreDecimalOrHexOf32Bits) {
  struct Case {
    const char* text;
    std::optional<uint32_t> value;
  };
  // 4294967295 is the largest 32-bit value; one more is refused and does not wrap to 0. Blanks
  // around the number are dropped, but one inside it, a sign, or any trailing character makes the
  // whole text invalid, as does 0x without digits. The optional keeps a written 0 apart from no
  // number at all.
  const Case cases[] = {
      {"0", 0},          {"42", 42},         {" 17 ", 17},        {"0x1A", 0x1A},     {"0XfF", 0xFF},
      {"4294967295", 0xFFFFFFFF},            {"0xFFFFFFFF", 0xFFFFFFFF},              {"4294967296", std::nullopt},
      {"0x100000000", std::nullopt},         {"", std::nullopt}, {"0x", std::nullopt}, {"-1", std::nullopt},
      {"12abc", std::nullopt},               {"1 2", std::nullopt}, {"0x1G", std::nullopt}, {"+5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseMachineNumber(c.text), c.value);
  }
}

TEST_F(MachineConfigTest, EmptyDescriptionGivesTheDefaults) {
  const MachineConfig config = ParseMachineConfig("");
  EXPECT_EQ(config.romFile, "rom.bin");
  // The values tested with EXPECT_FALSE as optionals stay empty, so a caller can tell a key that
  // was not given from one given as 0. Others, such as romInfoEbx, have a plain default and cannot
  // make that difference.
  EXPECT_FALSE(config.physicalAddress);
  EXPECT_FALSE(config.flags);
  EXPECT_EQ(config.romType, "");
  EXPECT_EQ(config.fSegment, 0xF0000u);
  EXPECT_FALSE(config.lockBitBase);
  EXPECT_EQ(config.romInfoEbx, 0u);
  EXPECT_EQ(config.platform, MachinePlatform::Nt);
  EXPECT_TRUE(config.supported);
  EXPECT_TRUE(config.romInfo);
  EXPECT_EQ(config.romInfoAh, 0);
  EXPECT_TRUE(config.zsbi);
  EXPECT_FALSE(config.brand);
  EXPECT_FALSE(config.setupPasswordSet);
  EXPECT_EQ(config.programAh, 0);
  EXPECT_EQ(config.acLine, 1);
  EXPECT_EQ(config.batteryPercent, 100);
  EXPECT_EQ(config.batteryFlag, 1);
  EXPECT_EQ(config.biosVersion, "");
  EXPECT_EQ(config.failRequest, "");
  EXPECT_EQ(config.serviceStartMs, 0u);
  EXPECT_EQ(config.programMs, 0u);
  EXPECT_FALSE(config.corruptWrite);
  EXPECT_EQ(config.flashBackend, "emulated");
  EXPECT_EQ(config.programmer, "");
  EXPECT_EQ(config.chip, "");
  EXPECT_EQ(config.region, "");
  EXPECT_FALSE(config.flashSize);
}

TEST_F(MachineConfigTest, EveryKeyIsRead) {
  // The text also mixes the spellings the parser must accept: a byte-order mark, a comment, CRLF
  // line ends, section and key names in lower case, blanks around the equals sign and a quoted
  // value.
  const MachineConfig config = ParseMachineConfig(
      "\xEF\xBB\xBF; a machine\r\n"
      "[machine]\r\n"
      "ROM = award.bin\r\n"
      "PHYSICAL_ADDRESS=0xFFF00000\r\n"
      "flags=0x1A\r\n"
      "ROM_TYPE=\"SST 49LF008A\"\r\n"
      "F_SEGMENT=0xE0000\r\n"
      "LOCK_BIT_BASE=4289724418\r\n"
      "ROM_INFO_EBX=0x1234\r\n"
      "PLATFORM=9X\r\n"
      "[FIRMWARE]\r\nSUPPORTED=0\r\nROM_INFO=0\r\nROM_INFO_AH=0x86\r\nZSBI=0\r\nBRAND=1\r\n"
      "SETUP_PASSWORD_SHA256=00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff\r\n"
      "PROGRAM_AH=5\r\n"
      "[POWER]\r\nAC_LINE=0\r\nBATTERY_PERCENT=19\r\nBATTERY_FLAG=128\r\n"
      "[SMBIOS]\r\nBIOS_VERSION=V1.20\r\n"
      "[FAULTS]\r\nFAIL_REQUEST=GetROMData:5,ZSBICheck\r\nSERVICE_START_MS=12000\r\nPROGRAM_MS=0x5DC\r\n"
      "CORRUPT_WRITE=0x10\r\n"
      "[FLASH]\r\nBACKEND= flashrom \r\nPROGRAMMER=dummy:emulate=VARIABLE_SIZE,size=1048576,image=chip.bin\r\n"
      "CHIP=SST25VF032B\r\nREGION=0x300000:0x100000\r\nSIZE=0x100000\r\n");
  EXPECT_EQ(config.romFile, "award.bin");
  EXPECT_EQ(config.physicalAddress, 0xFFF00000u);
  EXPECT_EQ(config.flags, 0x1A);
  EXPECT_EQ(config.romType, "SST 49LF008A");
  EXPECT_EQ(config.fSegment, 0xE0000u);
  // The file gives this one in decimal: 4289724418 is 0xFFB00002.
  EXPECT_EQ(config.lockBitBase, 0xFFB00002u);
  EXPECT_EQ(config.romInfoEbx, 0x1234u);
  EXPECT_EQ(config.platform, MachinePlatform::Windows9x);
  EXPECT_FALSE(config.supported);
  EXPECT_FALSE(config.romInfo);
  EXPECT_EQ(config.romInfoAh, 0x86);
  EXPECT_FALSE(config.zsbi);
  EXPECT_TRUE(config.brand);
  EXPECT_TRUE(config.setupPasswordSet);
  ASSERT_TRUE(config.setupPasswordSha256);
  EXPECT_EQ((*config.setupPasswordSha256)[0], 0x00);
  // The first half of the digest is written in upper case and the second in lower case, so byte 10
  // checks the one and byte 31 the other.
  EXPECT_EQ((*config.setupPasswordSha256)[10], 0xAA);
  EXPECT_EQ((*config.setupPasswordSha256)[31], 0xFF);
  EXPECT_EQ(config.programAh, 5);
  EXPECT_EQ(config.acLine, 0);
  EXPECT_EQ(config.batteryPercent, 19);
  EXPECT_EQ(config.batteryFlag, 128);
  EXPECT_EQ(config.biosVersion, "V1.20");
  // Kept as one text, commas and colons included; parsing the description does not split it into
  // requests.
  EXPECT_EQ(config.failRequest, "GetROMData:5,ZSBICheck");
  EXPECT_EQ(config.serviceStartMs, 12000u);
  // Written as 0x5DC in the file, which is 5 * 256 + 13 * 16 + 12 = 1500; times may be hex like
  // any other number.
  EXPECT_EQ(config.programMs, 1500u);
  EXPECT_EQ(config.corruptWrite, 0x10u);
  EXPECT_EQ(config.flashBackend, "flashrom");
  // The value holds equals signs and commas of its own, so the line has to be split at the first
  // equals sign only.
  EXPECT_EQ(config.programmer, "dummy:emulate=VARIABLE_SIZE,size=1048576,image=chip.bin");
  EXPECT_EQ(config.chip, "SST25VF032B");
  EXPECT_EQ(config.region, "0x300000:0x100000");
  EXPECT_EQ(config.flashSize, 0x100000u);
}

TEST_F(MachineConfigTest, BadValuesGiveTheDefault) {
  struct Case {
    const char* line;
    std::function<bool(const MachineConfig&)> isDefault;
  };
  // A default-constructed description is the measure here, so the initial values of the type and
  // the fallbacks of the parser have to agree.
  const MachineConfig defaults;
  // One row breaks one rule. 256, 0x100 and 300 are valid 32-bit numbers but too large for keys
  // that hold a byte. SUPPORTED=2 and BRAND=yes are neither 0 nor 1. A ROM name with a slash, or
  // the name "..", falls back to rom.bin, which keeps the image inside the machine folder. The
  // last row misspells its section, so its key is not read.
  const Case cases[] = {
      {"[MACHINE]\nFLAGS=256", [&](const MachineConfig& c) { return c.flags == defaults.flags; }},
      {"[MACHINE]\nFLAGS=high", [&](const MachineConfig& c) { return c.flags == defaults.flags; }},
      {"[MACHINE]\nPHYSICAL_ADDRESS=0x1FFFFFFFF", [](const MachineConfig& c) { return !c.physicalAddress; }},
      {"[MACHINE]\nF_SEGMENT=", [&](const MachineConfig& c) { return c.fSegment == defaults.fSegment; }},
      {"[MACHINE]\nPLATFORM=95", [](const MachineConfig& c) { return c.platform == MachinePlatform::Nt; }},
      {"[MACHINE]\nROM=../../etc/passwd", [](const MachineConfig& c) { return c.romFile == "rom.bin"; }},
      {"[MACHINE]\nROM=/tmp/rom.bin", [](const MachineConfig& c) { return c.romFile == "rom.bin"; }},
      {"[MACHINE]\nROM=..", [](const MachineConfig& c) { return c.romFile == "rom.bin"; }},
      {"[MACHINE]\nROM=", [](const MachineConfig& c) { return c.romFile == "rom.bin"; }},
      {"[FIRMWARE]\nSUPPORTED=2", [](const MachineConfig& c) { return c.supported; }},
      {"[FIRMWARE]\nBRAND=yes", [](const MachineConfig& c) { return !c.brand; }},
      {"[FIRMWARE]\nPROGRAM_AH=0x100", [](const MachineConfig& c) { return c.programAh == 0; }},
      {"[POWER]\nBATTERY_PERCENT=-5", [](const MachineConfig& c) { return c.batteryPercent == 100; }},
      {"[POWER]\nAC_LINE=300", [](const MachineConfig& c) { return c.acLine == 1; }},
      {"[FAULTS]\nPROGRAM_MS=1.5", [](const MachineConfig& c) { return c.programMs == 0; }},
      {"[FAULTS]\nCORRUPT_WRITE=-1", [](const MachineConfig& c) { return !c.corruptWrite; }},
      {"[FAULT]\nPROGRAM_MS=9", [](const MachineConfig& c) { return c.programMs == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(c.isDefault(ParseMachineConfig(c.line)));
  }
}

// The values are empty, too short, of the right length with two characters that are not hex, and
// one byte too long. The mere presence of the key sets setupPasswordSet, while the digest stays
// empty. Code that asks only for the digest would take such a machine for one without a password.
TEST_F(MachineConfigTest, AMalformedPasswordDigestStillProtectsTheMachine) {
  for (const char* value : {"", "abc", "zz112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
                            "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00"}) {
    SCOPED_TRACE(value);
    const MachineConfig config = ParseMachineConfig(std::string("[FIRMWARE]\nSETUP_PASSWORD_SHA256=") + value);
    EXPECT_TRUE(config.setupPasswordSet);
    EXPECT_FALSE(config.setupPasswordSha256);
  }
}

TEST_F(MachineConfigTest, LoadReadsTheFolderAndReportsAMissingFile) {
  testing::TempFolder folder;
  MachineConfig config;
  // A value no default has, so that its absence after the failed load proves the output was reset
  // and not left as it was.
  config.flags = 7;
  EXPECT_FALSE(LoadMachineConfig(folder.path(), &config));
  EXPECT_FALSE(config.flags) << "the defaults";
  ASSERT_TRUE(testing::WriteTextFile(folder / "machine.ini", "[MACHINE]\nFLAGS=0x10\n"));
  EXPECT_TRUE(LoadMachineConfig(folder.path(), &config));
  EXPECT_EQ(config.flags, 0x10);
  EXPECT_TRUE(LoadMachineConfig(folder.path() + "/", &config));
  EXPECT_EQ(MachineIniPath(folder.path()), folder / "machine.ini");
}

TEST_F(MachineConfigTest, TheFileIsReadOnceWhileItStaysTheSame) {
  testing::TempFolder folder;
  ASSERT_TRUE(testing::WriteTextFile(folder / "machine.ini", "[MACHINE]\nFLAGS=0x10\n"));
  // A file is kept once its last change lies before the (coarse) clock tick of the read.
  const auto settled = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
  // Without this pause the file could be too fresh to be kept, and the loads below would read it
  // again.
  settled();
  MachineConfig config;
  ASSERT_TRUE(LoadMachineConfig(folder.path(), &config));
  // Taken after the first load, so only reads caused by the repeated loads can change the count.
  const size_t reads = FileReadsForTesting();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(LoadMachineConfig(folder.path(), &config));
  EXPECT_EQ(FileReadsForTesting(), reads);
  EXPECT_EQ(config.flags, 0x10);
  // Replaced by another file: read again.
  ASSERT_TRUE(WriteFileAtomically(folder / "machine.ini", "[MACHINE]\nFLAGS=0x08\n"));
  settled();
  ASSERT_TRUE(LoadMachineConfig(folder.path(), &config));
  EXPECT_EQ(config.flags, 0x08);
  // One more read in total: the replaced file was noticed, and read only once.
  EXPECT_EQ(FileReadsForTesting(), reads + 1);
}

TEST_F(MachineConfigTest, CurrentMachineFolderFollowsZentrelMachine) {
  testing::ScopedEnvironment machine("ZENTREL_MACHINE", "/somewhere/machine");
  EXPECT_EQ(CurrentMachineFolder(), "/somewhere/machine/");
  // Unsets the variable while the first setting is still in scope; the two are undone in reverse
  // order at the end of the test.
  testing::ScopedEnvironment none("ZENTREL_MACHINE", std::nullopt);
  // Only the last 9 characters, the length of "/machine/", are compared, because what comes before
  // them depends on where the test runs.
  EXPECT_EQ(CurrentMachineFolder().substr(CurrentMachineFolder().size() - 9), "/machine/");
}

TEST_F(MachineConfigTest, AnyBytesGiveADefinedDescription) {
  // A fixed seed gives the same 2000 texts in every run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string pieces[] = {"[MACHINE]", "[FIRMWARE]", "FLAGS=", "ROM=", "0x", "=", "\n", "\r\n", "\"",
                                std::string(1, '\0'), "SETUP_PASSWORD_SHA256=", "PLATFORM=9x", "[", "]", " "};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      // About one piece in three is a raw byte and the rest are fragments of real lines. Raw bytes
      // alone would hardly ever form a section and a key, and the code that reads values would go
      // untested.
      if (random() % 3 == 0) {
        text += static_cast<char>(random() % 256);
      } else {
        text += pieces[random() % std::size(pieces)];
      }
    }
    const MachineConfig config = ParseMachineConfig(text);
    // The rule for the ROM name has to hold for every input: it is never empty and never contains
    // a slash, since a bad name is replaced by the default.
    EXPECT_FALSE(config.romFile.empty());
    EXPECT_EQ(config.romFile.find('/'), std::string::npos);
  }
}

}  // namespace
}  // namespace zentrel::platform
