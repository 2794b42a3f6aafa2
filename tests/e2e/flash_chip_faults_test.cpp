// The flashrom back end when the chip or its description fails, through the real
// program on chips of flashrom's dummy programmer: commands the chip refuses or
// ignores end the run with 149 and events.log tells what the chip now holds and where
// it differs from before; a chip
// that cannot be reached or described ends it with 152 and a clear line, the chip
// unchanged. Layouts are recognised by their tags, and refused with none or two.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "driver/flash_backend.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

// A 1 MiB BIOS in the top of a 4 MiB SPI chip: flashrom reaches it through SPI
// commands, which the dummy programmer can refuse or ignore.
const std::vector<std::string> kSpiChip = {"--chip", "SST25VF032B"};
std::string SpiProgrammer(const std::string& extra) {
  return "FLASH.PROGRAMMER=dummy:emulate=SST25VF032B,image=chip.bin" + extra;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class FlashChipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    if (!driver::FlashromBuiltIn()) GTEST_SKIP() << "this build has no flashrom back end";
  }
};

struct WriteFault {
  const char* name;
  std::string programmer;
  const char* romState;  // what events.log says the chip holds: "unchanged" or "changed"
  const char* stoppedAt; // how the error tells where it stopped
  bool flashromSees = true;  // an ignored command looks done to flashrom
};

class WriteFaultTest : public FlashChipTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(WriteFaultTest, EndsWith149AndTheEventsTellWhatTheChipHolds) {
  const WriteFault& c = GetParam();
  std::vector<std::string> mkrom = kSpiChip;
  mkrom.insert(mkrom.end(), {"--set", SpiProgrammer(c.programmer)});
  UpdateWorld world("corvane", Backend::Flashrom, mkrom);
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const std::vector<uint8_t> chipBefore = testing::ReadFileBytes(world.ChipPath());

  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, 149) << Described(result);
  const std::string events = world.Events();
  const std::vector<uint8_t> chipAfter = testing::ReadFileBytes(world.ChipPath());
  EXPECT_FALSE(world.Programmed()) << events;
  EXPECT_TRUE(Contains(events, std::string(" written=0 module=")));
  // The firmware's answer tells the same: a failed write (0x88) or one that left the
  // chip half written and could not be put back, the same commands refused (0x89).
  const bool unchanged = std::string(c.romState) == "unchanged";
  EXPECT_TRUE(Contains(events, unchanged ? " ah=0x88 written=0" : " ah=0x89 written=0")) << events;
  EXPECT_TRUE(Contains(events, std::string(" rom=") + c.romState)) << events;
  EXPECT_TRUE(Contains(events, c.stoppedAt)) << events;
  // flashrom's own lines reach the events where flashrom saw the fault.
  if (c.flashromSees) EXPECT_TRUE(Contains(events, "flashrom text=")) << events;

  ASSERT_EQ(chipAfter.size(), chipBefore.size());
  if (unchanged) {
    EXPECT_TRUE(chipAfter == chipBefore);
    EXPECT_TRUE(world.RomUnchanged());
  } else {
    EXPECT_FALSE(world.RomUnchanged());
    // Where the chip now differs from before, as the events say (offsets of the chip).
    unsigned first = 0;
    unsigned last = 0;
    const size_t at = events.find(" differs=0x");
    ASSERT_NE(at, std::string::npos) << events;
    ASSERT_EQ(std::sscanf(events.c_str() + at, " differs=0x%x-0x%x", &first, &last), 2);
    const auto firstDiffering = std::mismatch(chipAfter.begin(), chipAfter.end(), chipBefore.begin()).first - chipAfter.begin();
    EXPECT_EQ(first, static_cast<unsigned>(firstDiffering));
    EXPECT_LE(first, last);
    ASSERT_LT(last, chipAfter.size());
    EXPECT_NE(chipAfter[last], chipBefore[last]);
    EXPECT_TRUE(std::equal(chipAfter.begin() + last + 1, chipAfter.end(), chipBefore.begin() + last + 1));
  }
  // Nothing outside the BIOS region was touched.
  const size_t outside = chipAfter.size() - world.Rom().size();
  EXPECT_TRUE(std::equal(chipAfter.begin(), chipAfter.begin() + outside, chipBefore.begin()));
}

INSTANTIATE_TEST_SUITE_P(
    DummyFaults, WriteFaultTest,
    ::testing::Values(
        // Every erase and write command refused: the chip keeps its bytes.
        WriteFault{"EraseAndWriteRefused", ",spi_blacklist=2052d860c702ad", "unchanged",
                   "Erasing and writing flash chip... spi_write_cmd failed during command execution at address 0x"},
        // Only the erase commands refused: the writes can only clear bits of the old
        // bytes, so the chip holds neither image, and writing it back fails alike.
        WriteFault{"EraseRefused", ",spi_blacklist=2052d860c7", "damaged",
                   "; writing it back: the chip could not be written"},
        // Write commands ignored: the blocks are erased, the new bytes never arrive, and
        // the driver's read-back finds it; the old ones never arrive either.
        WriteFault{"WritesIgnored", ",spi_ignorelist=02ad", "damaged",
                   "error=the part reads back other bytes than written from 0x", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadChip {
  const char* name;
  std::vector<std::string> mkrom;
  const char* says;  // on standard error and in events.log
};

class BadChipTest : public FlashChipTest, public ::testing::WithParamInterface<BadChip> {};

TEST_P(BadChipTest, EndsWith152WithItsReasonAndTheChipUnchanged) {
  const BadChip& c = GetParam();
  UpdateWorld world("corvane", Backend::Flashrom, c.mkrom);
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const std::vector<uint8_t> chipBefore = testing::ReadFileBytes(world.ChipPath());

  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, 152) << Described(result);
  EXPECT_TRUE(Contains(result.standardError, c.says)) << Described(result);
  const std::string events = world.Events();
  EXPECT_TRUE(Contains(events, "chip error=") && Contains(events, c.says)) << events;
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(testing::ReadFileBytes(world.ChipPath()) == chipBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, BadChipTest,
    ::testing::Values(
        BadChip{"NoChipFound", {"--set", "FLASH.CHIP=W25Q128.V"}, "no flash chip was found"},
        BadChip{"UnknownProgrammer",
                {"--set", "FLASH.PROGRAMMER=nosuch:image=chip.bin"},
                "the programmer \"nosuch\" did not start"},
        BadChip{"BrokenProgrammerParameters",
                {"--set", "FLASH.PROGRAMMER=dummy:emulate=NOSUCHCHIP,image=chip.bin"},
                "the programmer \"dummy\" did not start"},
        BadChip{"NoProgrammerName", {"--set", "FLASH.PROGRAMMER=:emulate=VARIABLE_SIZE"}, "PROGRAMMER names no programmer"},
        BadChip{"NoProgrammer", {"--set", "FLASH.PROGRAMMER="}, "BACKEND=flashrom needs a PROGRAMMER"},
        BadChip{"UnknownBackEnd", {"--set", "FLASH.BACKEND=flashrm"}, "BACKEND is emulated or flashrom"},
        BadChip{"MissingChipImage",
                {"--set", "FLASH.PROGRAMMER=dummy:emulate=VARIABLE_SIZE,size=1048576,image=gone.bin"},
                "gone.bin does not exist"},
        BadChip{"ChipImageOfAnotherSize",
                {"--set", "FLASH.PROGRAMMER=dummy:emulate=VARIABLE_SIZE,size=2097152,image=chip.bin"},
                "holds 1048576 bytes, the chip 2097152"},
        BadChip{"ProgrammerParameterNoNumber",
                {"--set", "FLASH.PROGRAMMER=dummy:emulate=VARIABLE_SIZE,size=lots,image=chip.bin"},
                "the programmer \"dummy\" did not start"},
        BadChip{"RegionOutsideTheChip", {"--set", "FLASH.REGION=0x80000:0x100000"}, "lies outside the chip"},
        BadChip{"SizeLargerThanTheChip", {"--set", "FLASH.SIZE=0x200000"}, "lies outside the chip of 1048576 bytes"},
        BadChip{"RegionOfNoNumbers", {"--set", "FLASH.REGION=0x0:all"}, "REGION is not offset:size"},
        BadChip{"RegionNotOffsetAndSize", {"--set", "FLASH.REGION=0x80000"}, "REGION is not offset:size"},
        BadChip{"RegionOfNoWholeBlocks", {"--set", "FLASH.REGION=0:0x18000"}, "the ROM must hold 1 to 65 blocks"},
        // Without FLAGS the layout comes from the chip's contents.
        BadChip{"NoLayoutsTag", {"--broken", "no-signature"}, "no layout's tag"}),
    [](const auto& info) { return std::string(info.param.name); });

// flashrom's own lines reach the debug output (standard error with ZENTREL_DEBUG) and
// events.log, among them what a named chip answered to a probe that did not find it.
struct FlashromLines {
  const char* name;
  std::vector<std::string> mkrom;
  const char* flashromSays;
};

class FlashromLinesTest : public FlashChipTest, public ::testing::WithParamInterface<FlashromLines> {};

TEST_P(FlashromLinesTest, ReachTheDebugOutputAndTheEvents) {
  const FlashromLines& c = GetParam();
  UpdateWorld world("corvane", Backend::Flashrom, c.mkrom);
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const std::vector<uint8_t> chipBefore = testing::ReadFileBytes(world.ChipPath());

  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT"};
  launch.environment["ZENTREL_DEBUG"] = "1";
  const testing::ProcessResult result = world.Run(launch);
  EXPECT_EQ(result.exitStatus, 152) << Described(result);
  const std::string line = std::string("flashrom text=") + c.flashromSays;
  EXPECT_TRUE(Contains(result.standardError, "flash.sys: " + line)) << Described(result);
  const std::string events = world.Events();
  EXPECT_TRUE(Contains(events, line)) << events;
  // The chip's error names flashrom's last word as its reason.
  EXPECT_TRUE(Contains(events, "chip error=")) << events;
  EXPECT_FALSE(world.ProgramRequested()) << events;
  EXPECT_TRUE(testing::ReadFileBytes(world.ChipPath()) == chipBefore);
}

INSTANTIATE_TEST_SUITE_P(
    NoChip, FlashromLinesTest,
    ::testing::Values(
        // The chip refuses the identification command: the probe finds nothing.
        FlashromLines{"IdentificationRefused",
                      Joined(kSpiChip, {"--set", SpiProgrammer(",spi_blacklist=9f")}),
                      "Probing for SST SST25VF032B, 4096 kB: Refusing blacklisted SPI command 0x9f"},
        // Another chip than the one named answers.
        FlashromLines{"AnotherChip", {"--set", "FLASH.CHIP=W25Q128.V"}, "Probing for Winbond W25Q128.V, 16384 kB: "},
        // The programmer refuses its parameters before any probe.
        FlashromLines{"ProgrammerRefusesItsParameters",
                      {"--set", "FLASH.PROGRAMMER=dummy:emulate=NOSUCHCHIP,image=chip.bin"},
                      "Invalid chip specified for emulation: NOSUCHCHIP"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlashChipTest, AMissingChipImageIsNotCreated) {
  UpdateWorld world("corvane", Backend::Flashrom,
                    {"--set", "FLASH.PROGRAMMER=dummy:emulate=VARIABLE_SIZE,size=1048576,image=gone.bin"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  EXPECT_EQ(world.RunSilent().exitStatus, 152);
  EXPECT_TRUE(testing::ReadFileBytes(world.MachineDir() + "/gone.bin").empty());
}

// A libflashrom that is not the one built against (here a library without its
// functions, found first on the library path): the driver does not start, says why,
// and the chip stays as it was.
TEST_F(FlashChipTest, ALibflashromWithoutItsFunctionsEndsWith152) {
  const std::string standIn = "/usr/lib/x86_64-linux-gnu/libdl.so.2";
  const std::string standInBytes = testing::ReadTextFile(standIn);
  if (standInBytes.empty()) GTEST_SKIP() << standIn << " is not there to stand in";
  UpdateWorld world("corvane", Backend::Flashrom);
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  testing::TempFolder libraries;
  ASSERT_TRUE(testing::WriteTextFile(libraries / "libflashrom.so.1", standInBytes));
  const std::vector<uint8_t> chipBefore = testing::ReadFileBytes(world.ChipPath());

  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT"};
  launch.environment["LD_LIBRARY_PATH"] = libraries.path();
  const testing::ProcessResult result = world.Run(launch);
  EXPECT_EQ(result.exitStatus, 152) << Described(result);
  EXPECT_TRUE(Contains(result.standardError, "libflashrom.so.1 could not be loaded")) << Described(result);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(testing::ReadFileBytes(world.ChipPath()) == chipBefore);
}

// A chip image holding the tags of two layouts: refused unless FLAGS says which.
TEST_F(FlashChipTest, TwoLayoutsTagsAreRefusedUnlessFlagsSaysWhich) {
  for (const bool flagsGiven : {false, true}) {
    SCOPED_TRACE(flagsGiven ? "FLAGS given" : "no FLAGS");
    UpdateWorld world("corvane", Backend::Flashrom,
                      flagsGiven ? std::vector<std::string>{"--flags", "0x0"} : std::vector<std::string>{});
    ASSERT_TRUE(world.Ready());
    ASSERT_TRUE(world.MakeProgram());
    // An Award layout's tag inside the Corvane ROM's code space.
    std::vector<uint8_t> chip = testing::ReadFileBytes(world.ChipPath());
    std::copy_n("*BS1", 4, chip.begin() + 0x20000);
    ASSERT_TRUE(testing::WriteTextFile(world.ChipPath(), std::string(chip.begin(), chip.end())));

    const testing::ProcessResult result = world.RunSilent();
    if (flagsGiven) {
      EXPECT_EQ(result.exitStatus, 0) << Described(result);
      EXPECT_TRUE(world.Programmed());
    } else {
      EXPECT_EQ(result.exitStatus, 152) << Described(result);
      EXPECT_TRUE(Contains(world.Events(), "the tags of two layouts are in the chip (\"T!F0\" and \"*BS1\")"))
          << world.Events();
      EXPECT_TRUE(testing::ReadFileBytes(world.ChipPath()) == chip);
    }
  }
}

TEST_F(FlashChipTest, EachLayoutIsRecognisedByItsOwnTag) {
  struct Case {
    const char* layout;
    const char* decided;
  };
  for (const Case& c : {Case{"corvane", "Corvane by its tag \"T!F0\""}, Case{"award", "Award by its tag \"*BS1\""},
                        Case{"phoenix", "Phoenix by its tag \"BCPSYS\""}}) {
    SCOPED_TRACE(c.layout);
    UpdateWorld world(c.layout, Backend::Flashrom);
    ASSERT_TRUE(world.Ready());
    ASSERT_TRUE(world.MakeProgram(std::string(c.layout) == "phoenix"
                                      ? std::optional<std::string>(OptionString({0, 5, 27}))
                                      : std::nullopt));
    const testing::ProcessResult result = world.RunSilent();
    EXPECT_EQ(result.exitStatus, 0) << Described(result);
    EXPECT_TRUE(Contains(world.Events(), std::string("layout=") + c.decided)) << world.Events();
    // The ROM type is the chip's as flashrom names it.
    EXPECT_TRUE(Contains(world.Events(), "chip name=Programmer Opaque flash chip size=1048576")) << world.Events();
  }
}

// An image larger than the chip (a 1 MiB BIOS for a chip of 512 KiB): refused with the
// size message and status 129, the chip as it was, silent or shown.
TEST_F(FlashChipTest, AnImageLargerThanTheChipIsRefused) {
  UpdateWorld world("corvane", Backend::Flashrom, {"--blocks", "8", "--new-blocks", "16"});
  ASSERT_TRUE(world.Ready());
  ASSERT_EQ(testing::ReadFileBytes(world.ChipPath()).size(), 0x80000u);
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "update", {}, {"--force"}));
  const std::vector<uint8_t> chipBefore = testing::ReadFileBytes(world.ChipPath());

  EXPECT_EQ(world.RunSilent().exitStatus, 129);
  UpdateWorld::Launch shown;
  shown.standardInput = "OK\nOK\nOK\nOK\n";
  const testing::ProcessResult result = world.Run(shown);
  EXPECT_EQ(result.exitStatus, 129) << Described(result);
  EXPECT_TRUE(Contains(result.standardOutput, "File size compare error")) << Described(result);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(testing::ReadFileBytes(world.ChipPath()) == chipBefore);
}

// A chip too small for the ROM is no machine: zentrel-mkrom says so and writes none.
TEST_F(FlashChipTest, AChipSmallerThanTheRomMakesNoMachine) {
  testing::TempFolder folder;
  testing::ProcessOptions options;
  options.arguments = {"machine", "--layout", "corvane", "--out", folder / "machine", "--backend", "flashrom",
                       "--chip-size", "524288"};
  const testing::ProcessResult result = testing::RunProcess(testing::BinDir() + "zentrel-mkrom", options);
  EXPECT_NE(result.exitStatus, 0);
  EXPECT_TRUE(Contains(result.standardError, "a chip of 524288 bytes cannot hold a ROM of 1048576")) << result.standardError;
  EXPECT_TRUE(testing::ReadFileBytes(folder / "machine/chip.bin").empty());
}

}  // namespace
}  // namespace zentrel::e2e
