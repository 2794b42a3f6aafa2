// The ROM and New BIOS information lists: their exact lines for each layout, the
// SMBIOS version of a Phoenix ROM, bounded texts and the 99-character cut.
#include "platform/machine/run_machine.h"
#include "image/bios_info_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "records/run_state.h"
#include "platform/host/smbios_version.h"
#include "support/fake_page_context.h"
#include "support/temp_folder.h"

namespace zentrel {
namespace {

using Lines = std::vector<std::string>;

template <size_t N>
void SetText(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

class BiosInfoListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    // The serial numbers live inside each record's data, as the parser leaves them.
    romBytes.assign(64, 0);
    std::memcpy(romBytes.data() + 16, "SN-ROM-0042", 11);
    imageBytes.assign(64, 0);
    std::memcpy(imageBytes.data() + 8, "SN-NEW-0043", 11);

    RomInfo.data = romBytes.data();
    RomInfo.size = static_cast<uint32_t>(romBytes.size());
    RomInfo.physicalAddress = 0xFFF00000;
    SetText(RomInfo.version, "1.06.03");
    RomInfo.serialNumber = romBytes.data() + 16;
    SetText(RomInfo.releaseDateText, "03/15/07");
    SetText(RomInfo.buildTimeText, "12:34:56");
    RomInfo.checksum = 0xAB12;

    ImageRecord.data = imageBytes.data();
    ImageRecord.size = static_cast<uint32_t>(imageBytes.size());
    SetText(ImageRecord.version, "1.06.05");
    ImageRecord.serialNumber = imageBytes.data() + 8;
    SetText(ImageRecord.releaseDateText, "11/02/08");
    SetText(ImageRecord.buildTimeText, "08:00:01");
    ImageRecord.checksum = 0;
  }
  void TearDown() override {
    platform::SetDmiBiosVersionPathForTesting(std::nullopt);
    ResetRunState();
  }
  // An emulated machine whose machine.ini holds `ini`.
  void UseMachine(const std::string& ini) {
    ASSERT_TRUE(testing::WriteTextFile(machine / "machine.ini", ini));
    platform::ForgetRunMachineForTesting();
  }

  std::vector<uint8_t> romBytes;
  std::vector<uint8_t> imageBytes;
  testing::TempFolder machine{"zentrel-machine"};
  // Declared after the folder because its initialiser reads the folder's path; members are
  // initialised in order of declaration.
  testing::ScopedEnvironment machineVariable{"ZENTREL_MACHINE", machine.path()};
  fakes::FakeLineList romList;
  fakes::FakeLineList newList;
};

TEST_F(BiosInfoListsTest, LinesOfEachLayout) {
  // Gives the Phoenix ROM list its version, R0123.W. The record's own 1.06.03 must not show up
  // there.
  UseMachine("[SMBIOS]\nBIOS_VERSION = R0123.W\n");
  struct Case {
    uint32_t flags;
    Lines rom;
    Lines fresh;
  };
  // Shared by the Corvane and Award cases, whose new lists are alike. Version, serial number and
  // checksum have one space after the colon, the release date two.
  const Lines corvaneLike{" BIOS Version   : 1.06.05", " BIOS Serial No : SN-NEW-0043", " Release Date   :  11/02/08",
                          " CheckSum       : 0x0"};
  // The Phoenix lists have no serial number and join date and time into one build time line. The
  // new Phoenix list still shows the version of ImageRecord, unlike the ROM list.
  const std::vector<Case> cases{
      {0x00,
       {" BIOS Vendor      :  Corvane", " BIOS Version      :  1.06.03", " BIOS Serial No :  SN-ROM-0042",
        " Release Date   :  03/15/07", " CheckSum       :  0xab12", " ROM Physical Address : 0xfff00000"},
       corvaneLike},
      {0x08,
       {" BIOS Vendor      :  Award", " BIOS Version      :  1.06.03", " BIOS Serial No :  SN-ROM-0042",
        " Release Date   :  03/15/07", " CheckSum       :  0xab12", " ROM Physical Address : 0xfff00000"},
       corvaneLike},
      {0x18,  // the Award bit wins
       {" BIOS Vendor      :  Award", " BIOS Version      :  1.06.03", " BIOS Serial No :  SN-ROM-0042",
        " Release Date   :  03/15/07", " CheckSum       :  0xab12", " ROM Physical Address : 0xfff00000"},
       corvaneLike},
      {0x10,
       {" BIOS Vendor      :  Phoenix", " BIOS Version      :  R0123.W", " BIOS Build Time :  03/15/07 12:34:56",
        " CheckSum       :  0xab12", " ROM Physical Address : 0xfff00000"},
       {" BIOS Version   : 1.06.05", " BIOS Build Time :  11/02/08 08:00:01", " CheckSum       : 0x0"}},
  };
  for (const Case& c : cases) {
    // ImageRecord.flags is left alone, so a change in the new list can come from the ROM's flags
    // alone.
    RomInfo.flags = c.flags;
    // The lists are reused from case to case, so each fill has to replace the lines of the case
    // before.
    EXPECT_EQ(FillRomInfoList(romList), 1);
    EXPECT_EQ(FillNewBiosInfoList(newList), 1);
    EXPECT_EQ(romList.lines, c.rom) << "flags " << c.flags;
    EXPECT_EQ(newList.lines, c.fresh) << "flags " << c.flags;
  }
  // Phoenix 5 and 3 lines, Corvane 6 and 4.
  EXPECT_EQ(romList.lines.size(), 5u);
  // The counts above belong to the last case of the loop, the Phoenix one. The flags go back to
  // Corvane here for the other pair of counts.
  RomInfo.flags = 0;
  FillRomInfoList(romList);
  FillNewBiosInfoList(newList);
  EXPECT_EQ(romList.lines.size(), 6u);
  EXPECT_EQ(newList.lines.size(), 4u);
}

TEST_F(BiosInfoListsTest, AFlashRomTypeAddsALastLine) {
  SetText(RomInfo.romTypeText, "SST 49LF008A");
  FillRomInfoList(romList);
  // Six Corvane lines and the added one. While the type text is empty, the line is left out
  // altogether.
  ASSERT_EQ(romList.lines.size(), 7u);
  EXPECT_EQ(romList.lines.back(), " Flash ROM Type :  SST 49LF008A");
}

TEST_F(BiosInfoListsTest, HexadecimalIsLowercaseWithoutLeadingZeros) {
  struct Case {
    uint32_t value;
    const char* text;
  };
  // The values cover zero, a single digit, inner zeros that must stay and all 32 bits.
  for (const Case& c : {Case{0, "0"}, Case{0xAB12, "ab12"}, Case{0x1, "1"}, Case{0x000F0000, "f0000"},
                        Case{0xFFFFFFFF, "ffffffff"}}) {
    EXPECT_EQ(HexValue(c.value), c.text);
    RomInfo.checksum = c.value;
    RomInfo.physicalAddress = c.value;
    FillRomInfoList(romList);
    // Indexes 4 and 5 are the checksum and address lines of the six-line Corvane list. The
    // checksum line prints the full 32-bit field and does not cut it to 16 bits.
    EXPECT_EQ(romList.lines[4], std::string(" CheckSum       :  0x") + c.text);
    EXPECT_EQ(romList.lines[5], std::string(" ROM Physical Address : 0x") + c.text);
  }
}

TEST_F(BiosInfoListsTest, ASecondLoadReplacesOnlyTheNewList) {
  FillRomInfoList(romList);
  FillNewBiosInfoList(newList);
  // A copy, so that it can be compared after the new list has been filled again.
  const Lines romBefore = romList.lines;
  SetText(ImageRecord.version, "2.00.00");
  ImageRecord.checksum = 0x1234;
  FillNewBiosInfoList(newList);
  EXPECT_EQ(romList.lines, romBefore);
  EXPECT_EQ(newList.lines, (Lines{" BIOS Version   : 2.00.00", " BIOS Serial No : SN-NEW-0043",
                                  " Release Date   :  11/02/08", " CheckSum       : 0x1234"}));
}

// A pointer that is null or not within the record's data gives an empty value but keeps the line.
// A text without a terminator ends where the data ends.
TEST_F(BiosInfoListsTest, TheSerialNumberIsReadOnlyInsideTheData) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string serial;
  };
  const std::vector<Case> cases{
      {"null", [&] { ImageRecord.serialNumber = nullptr; }, ""},
      {"outside the data", [&] { ImageRecord.serialNumber = romBytes.data(); }, ""},
      {"one past the end", [&] { ImageRecord.serialNumber = imageBytes.data() + imageBytes.size(); }, ""},
      {"unterminated at the end",
       [&] {
         // Offset 60 plus four characters is exactly 64, the size of the data, so no zero byte
         // follows inside it.
         std::memcpy(imageBytes.data() + 60, "TAIL", 4);
         ImageRecord.serialNumber = imageBytes.data() + 60;
       },
       "TAIL"},
  };
  for (const Case& c : cases) {
    c.arrange();
    FillNewBiosInfoList(newList);
    EXPECT_EQ(newList.lines[1], " BIOS Serial No : " + c.serial) << c.name;
  }
}

TEST_F(BiosInfoListsTest, LinesLongerThan99CharactersAreCut) {
  // Far longer than a line can be, with its terminator in the last byte.
  std::vector<uint8_t> big(400, 'x');
  big.back() = 0;
  RomInfo.data = big.data();
  RomInfo.size = static_cast<uint32_t>(big.size());
  RomInfo.serialNumber = big.data();
  FillRomInfoList(romList);
  const std::string& line = romList.lines[2];
  EXPECT_EQ(line.size(), 99u);
  // The label takes 19 characters including the two spaces, which leaves 99 - 19 = 80 for the
  // value.
  EXPECT_EQ(line, " BIOS Serial No :  " + std::string(99 - 19, 'x'));
  // A full version field still fits.
  SetText(RomInfo.version, std::string(31, 'v').c_str());
  FillRomInfoList(romList);
  // The label has 22 characters, so a 31-character version makes 53 and is not cut.
  EXPECT_EQ(romList.lines[1], " BIOS Version      :  " + std::string(31, 'v'));
}

TEST_F(BiosInfoListsTest, APhoenixVersionThatCannotBeHadLeavesTheLabelAlone) {
  RomInfo.flags = 0x10;
  struct Case {
    const char* name;
    std::optional<std::string> machineIni;  // nullopt: no emulated machine
    std::optional<std::string> dmiFile;     // nullopt: none
    std::string version;
  };
  const std::vector<Case> cases{
      {"machine without the key", std::string("[SMBIOS]\n"), std::string("HOST 1.0\n"), ""},
      {"machine with the key", std::string("[smbios]\nbios_version=\"P 7.1\"\n"), std::nullopt, "P 7.1"},
      {"host DMI file", std::nullopt, std::string("HOST 1.0\n"), "HOST 1.0"},
      {"nothing", std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::remove((machine / "machine.ini").c_str());
    platform::ForgetRunMachineForTesting();
    if (c.machineIni) UseMachine(*c.machineIni);
    const std::string dmi = machine / "bios_version";
    std::remove(dmi.c_str());
    if (c.dmiFile) { ASSERT_TRUE(testing::WriteTextFile(dmi, *c.dmiFile)); }
    platform::SetDmiBiosVersionPathForTesting(dmi);
    FillRomInfoList(romList);
    ASSERT_EQ(romList.lines.size(), 5u) << c.name;
    EXPECT_EQ(romList.lines[1], " BIOS Version      :  " + c.version) << c.name;
  }
}

// Without the removal, the second fill would leave 12 and 8 lines.
TEST_F(BiosInfoListsTest, ARefillRemovesTheOldLinesFirst) {
  FillRomInfoList(romList);
  FillRomInfoList(romList);
  EXPECT_EQ(romList.lines.size(), 6u);
  FillNewBiosInfoList(newList);
  FillNewBiosInfoList(newList);
  EXPECT_EQ(newList.lines.size(), 4u);
}

}  // namespace
}  // namespace zentrel
