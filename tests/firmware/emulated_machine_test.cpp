// The firmware layer against the emulated driver and machines of every layout, on both
// platform flavours: the ROM comes back byte for byte, parsed and summed, and a new
// image goes into the emulated ROM with the boot-block rule.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>

#include "records/run_state.h"
#include "driver/in_process_driver.h"
#include "firmware/program_request.h"
#include "firmware/request_channel.h"
#include "firmware/rom_info.h"
#include "firmware/rom_readback.h"
#include "firmware_fixture.h"
#include "records/bios_image.h"
#include "image/bios_image_parser.h"
#include "platform/device/driver_address.h"
#include "platform/win32api/platform_version.h"
#include "support/temp_folder.h"
#include "tools/rom_builder.h"

namespace zentrel::firmware_testing {
namespace {

using zentrel::testing::ReadFileBytes;

// 64 KB, used both as the step between lock-bit addresses and as the size of the top part of the
// ROM that is compared as the boot block.
constexpr uint32_t kBlock = 0x10000;

struct MachineCase {
  layout::Kind kind;
  std::string platform;  // as machine.ini writes it
};

// Gives each case a readable suffix such as AwardNt or PhoenixLegacy. gtest needs the names to be
// unique within the suite, so a new kind or platform needs its own text here; a platform other
// than "NT" is named Legacy.
std::string NameOf(const ::testing::TestParamInfo<MachineCase>& info) {
  const char* kind = info.param.kind == layout::Kind::Award     ? "Award"
                     : info.param.kind == layout::Kind::Phoenix ? "Phoenix"
                                                                : "Corvane";
  return std::string(kind) + (info.param.platform == "NT" ? "Nt" : "Legacy");
}

class EmulatedMachineTest : public FirmwareTest, public ::testing::WithParamInterface<MachineCase> {
 public:
  // The base comes first because it creates the folder that the machine is written into. It also
  // pins the NT family, which is undone below so that the 9x machines really run as 9x.
  void SetUp() override {
    FirmwareTest::SetUp();
    machineFolder = folder / "machine";
    machineSpec.rom = tools::DefaultRomSpec(GetParam().kind);
    machineSpec.platform = GetParam().platform;
    std::string error;
    ASSERT_TRUE(tools::WriteMachineFolder(machineFolder.string(), machineSpec, &error)) << error;
    // Builds the same spec a second time in memory, to have the expected address, flags, offsets
    // and texts at hand.
    ASSERT_TRUE(tools::BuildRom(machineSpec.rom, &built, &error)) << error;
    setenv("ZENTREL_MACHINE", machineFolder.c_str(), 1);
    // The flavour comes from the machine, as in a real run.
    platform::SetPlatformIdForTesting(std::nullopt);
    ASSERT_TRUE(driver.Start(machineFolder.string(), &error)) << error;
    // Read before a test can program the ROM, so it stays the picture of the untouched file.
    romBefore = ReadFileBytes(machineFolder / machineSpec.romFile);
    newImage = ReadFileBytes(machineFolder / "new.bin");
  }
  // Runs from the user down to the ground: the device is closed before its driver stops, and the
  // base goes last because it deletes the folder holding the machine's files.
  void TearDown() override {
    CloseFlashDevice();
    driver.Stop();
    imageBuffer.Reset();
    unsetenv("ZENTREL_MACHINE");
    FirmwareTest::TearDown();
  }

  // The new image in a buffer of the loader's size, lent to the driver and parsed with
  // the ROM's layout.
  void LoadNewImage() {
    // Needs RomInfo.size, so a test calls ReadCurrentRom first. The buffer is 0x200000 bytes
    // larger than the ROM, while ImageRecord.size below is the image's own length.
    imageBuffer = platform::DriverBuffer(RomInfo.size + 0x200000);
    ASSERT_NE(imageBuffer.Bytes(), nullptr);
    std::memcpy(imageBuffer.Bytes(), newImage.data(), newImage.size());
    ImageRecord.data = imageBuffer.Bytes();
    ImageRecord.size = static_cast<uint32_t>(newImage.size());
    RunOptions.imageLoaded = 1;  // as the loader sets it before its parse
    ParseBiosImage(ImageRecord);
  }

  bool Phoenix() const { return GetParam().kind == layout::Kind::Phoenix; }

  // A log that does not exist gives an empty string, as after a case has removed it.
  std::string Events() const {
    std::ifstream in(machineFolder / "events.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path machineFolder;
  tools::MachineSpec machineSpec;
  tools::BuiltRom built;
  driver::InProcessDriver driver;
  std::vector<uint8_t> romBefore;
  std::vector<uint8_t> newImage;
  // Owns the memory ImageRecord.data points into, so it has to outlive the programming call.
  platform::DriverBuffer imageBuffer;
};

// Compares each field of the description with the built ROM or the machine's spec. The device is
// opened by hand here, since GetROMInfo is called directly.
TEST_P(EmulatedMachineTest, DescriptionFromTheFirmware) {
  EXPECT_EQ(IsNtFamily(), GetParam().platform == "NT");
  ASSERT_TRUE(OpenFlashDevice());
  ASSERT_TRUE(GetROMInfo(RomInfo));
  EXPECT_EQ(RomInfo.size, romBefore.size());
  EXPECT_EQ(RomInfo.physicalAddress, built.physicalAddress);
  EXPECT_EQ(RomInfo.flags, built.flags);
  EXPECT_STREQ(RomInfo.romTypeText, "SST 49LF008A");
  EXPECT_EQ(RomInfo.fSegmentAddress, machineSpec.fSegment);
  // One entry per 64 KB block, starting 4 MB below the ROM plus 2. A ROM at 0xFFF00000 would give
  // 0xFFB00002, then 0xFFB10002, and so on.
  const uint32_t lockBitBase = built.physicalAddress - 0x400000 + 2;
  for (uint32_t i = 0; i < RomInfo.size / kBlock; ++i) EXPECT_EQ(RomInfo.lockBitTable[i], lockBitBase + i * kBlock);
  EXPECT_EQ(RunStatus & status::kRomInfoFromSettings, 0u);
  EXPECT_TRUE(boxes.boxes.empty());
}

// ReadCurrentRom opens and closes the device itself, so there is no OpenFlashDevice call in this
// test.
TEST_P(EmulatedMachineTest, ReadBackGivesTheRomParsedAndSummed) {
  ASSERT_TRUE(ReadCurrentRom(nullptr));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(ExitCode, 0);
  ASSERT_EQ(RomInfo.size, romBefore.size());
  EXPECT_EQ(std::vector<uint8_t>(RomInfo.data, RomInfo.data + RomInfo.size), romBefore);
  // The checksum is the sum of the bytes cut to 16 bits: a sum of 0x2F1234 would be kept as
  // 0x1234.
  EXPECT_EQ(RomInfo.checksum, std::accumulate(romBefore.begin(), romBefore.end(), 0u) & 0xFFFF);
  // No new image is loaded yet, so these flags come from parsing the ROM's own bytes.
  EXPECT_EQ(ImageRecord.flags, built.flags);
  // A Phoenix ROM's tags are searched only once an image is loaded.
  EXPECT_EQ(RomInfo.flashModule, Phoenix() ? nullptr : RomInfo.data + built.flashModuleOffset);
  EXPECT_EQ(std::string(RomInfo.modelId), built.modelId);
  EXPECT_EQ(std::string(RomInfo.releaseDateText), built.releaseDateText);
  EXPECT_NE(RomInfo.romDataAddress, 0u);
  // The device was closed again: the next request has no handle.
  DriverRequest reply;
  // Pins the NT path so that the probe is the same on the 9x machines.
  UseNt();
  EXPECT_FALSE(SendFirmwareRequest(DriverRequest{}, &reply, "probe"));
}

// The cases run in order on one ROM file, each starting from what the one before it wrote. That is
// why the contents are read again into before, and romBefore is not used.
TEST_P(EmulatedMachineTest, ProgrammingWritesTheNewImage) {
  struct Case {
    std::string name;
    uint32_t programFlags;
    bool bootBlockWritten;
    std::string event;
  };
  // In the logged ECX, bit 0 means the boot block is written and bit 1 means CMOS defaults are
  // loaded, so both together give 0x3. Running the new image's module sets no bit: Phoenix adds
  // that flag to each case and still expects the same values.
  const std::vector<Case> cases = {
      {"boot block written", 0, true, "program ecx=0x1"},
      {"boot block kept", flags::kKeepBootBlock, false, "program ecx=0x0"},
      {"module of the new image, CMOS defaults", flags::kExecuteFromNewBios | flags::kLoadDefaultCmos, true,
       "program ecx=0x3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRunState();
    platform::SetPlatformIdForTesting(std::nullopt);
    // Starts the log afresh, so that an event found below belongs to this case.
    std::filesystem::remove(machineFolder / "events.log");
    const std::vector<uint8_t> before = ReadFileBytes(machineFolder / machineSpec.romFile);
    // Has to come before LoadNewImage, which sizes its buffer from RomInfo.
    ASSERT_TRUE(ReadCurrentRom(nullptr));
    LoadNewImage();
    ASSERT_NE(ImageRecord.flashModule, nullptr);
    ProgramFlags = c.programFlags;
    // The ROM's own parse found no Phoenix module: such a machine runs the new one.
    if (Phoenix()) ProgramFlags |= flags::kExecuteFromNewBios;
    // ReadCurrentRom left the device closed, so programming needs it opened again.
    ASSERT_TRUE(OpenFlashDevice());
    EXPECT_TRUE(ProgramFlashROM());
    CloseFlashDevice();
    EXPECT_TRUE(boxes.boxes.empty());

    const std::vector<uint8_t> after = ReadFileBytes(machineFolder / machineSpec.romFile);
    ASSERT_EQ(after.size(), before.size());
    // Offset of the last 64 KB block: 0x70000 in a ROM of 0x80000 bytes. Below it the new image is
    // expected in each case; from it on, the flag decides.
    const size_t top = after.size() - kBlock;
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + top, newImage.begin()));
    const std::vector<uint8_t>& bootBlock = c.bootBlockWritten ? newImage : before;
    EXPECT_TRUE(std::equal(after.begin() + top, after.end(), bootBlock.begin() + top));
    EXPECT_NE(Events().find(c.event), std::string::npos) << Events();
    // The driver's own copy of the ROM and the file on disk must agree after programming.
    EXPECT_EQ(driver.Driver()->RomBytes(), after);
  }
}

// The buffer still holds the complete image and just the recorded size is one byte short, so the
// refusal must come from the size. Both the ROM file and the log are checked, to show that nothing
// reached the programming step.
TEST_P(EmulatedMachineTest, ShortImageIsNeverProgrammed) {
  ASSERT_TRUE(ReadCurrentRom(nullptr));
  LoadNewImage();
  ImageRecord.size = RomInfo.size - 1;
  ASSERT_TRUE(OpenFlashDevice());
  EXPECT_FALSE(ProgramFlashROM());
  CloseFlashDevice();
  EXPECT_EQ(ReadFileBytes(machineFolder / machineSpec.romFile), romBefore);
  EXPECT_EQ(Events().find("program "), std::string::npos);
}

// Three layouts on two platforms make six machines, and each of the four tests above runs on each
// of them.
INSTANTIATE_TEST_SUITE_P(Layouts, EmulatedMachineTest,
                         ::testing::Values(MachineCase{layout::Kind::Corvane, "NT"},
                                         MachineCase{layout::Kind::Award, "NT"},
                                         MachineCase{layout::Kind::Phoenix, "NT"},
                                         MachineCase{layout::Kind::Corvane, "9x"},
                                         MachineCase{layout::Kind::Award, "9x"},
                                         MachineCase{layout::Kind::Phoenix, "9x"}),
                         NameOf);

}  // namespace
}  // namespace zentrel::firmware_testing
