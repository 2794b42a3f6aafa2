// Whole flash sequences against the emulated notebook, in this process: the ROM read
// back, the new image loaded from its file, and FlashBios with the firmware layer's own
// requests. The machine's ROM file and events.log tell what was done.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "driver/in_process_driver.h"
#include "firmware/request_channel.h"
#include "firmware/rom_readback.h"
#include "flash/flash_sequence.h"
#include "flash_fakes.h"
#include "flash_fixture.h"
#include "records/bios_image.h"
#include "image/image_loading.h"
#include "platform/win32api/platform_version.h"
#include "support/fake_page_context.h"
#include "support/temp_folder.h"
#include "tools/rom_builder.h"

namespace zentrel::flashtest {
namespace {

// Real time each virtual sleep takes while the driver works.
constexpr std::chrono::microseconds kBreath{20};

std::vector<std::string> ReadLines(const std::string& path) {
  // A file that cannot be opened yields no lines, so a missing events.log reads as a machine
  // without events.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// True when some event line of the machine begins with start.
bool HasEvent(const std::vector<std::string>& events, const std::string& start) {
  // Searching backwards from position 0 can match only at the start of the line, which makes rfind
  // a prefix test.
  return std::any_of(events.begin(), events.end(),
                     [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// A test adjusts machineSpec and RunOptions, calls PrepareMachine, sets program flags if it needs
// them, and then runs FlashBios. The outcome is judged from the machine's ROM file, compared with
// romBefore or newImage, and from events.log, not only from what the flash code reports. Run
// state, the open device and the ROM copy are global to the process, so they are cleared both
// before and after a test.
class MachineFlashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    CloseFlashDevice();
    FreeRomCopy();
    platform::SetPlatformIdForTesting(std::nullopt);
    // A default that may be changed until PrepareMachine writes the spec to the folder.
    machineSpec.rom = tools::DefaultRomSpec(layout::Kind::Corvane);
  }
  void TearDown() override {
    // The device is closed while the driver behind it is still running.
    CloseFlashDevice();
    driver.Stop();
    FreeImageBuffer(page.imageBuffer);
    FreeRomCopy();
    ResetRunState();
  }

  // Writes the machine, starts its driver, reads the ROM back and loads new.bin as an
  // automatic run does.
  void PrepareMachine() {
    std::string error;
    ASSERT_TRUE(tools::WriteMachineFolder(machineFolder.path(), machineSpec, &error)) << error;
    // The same spec is built once more in memory, which gives the tests the ROM's size and the
    // places of its areas without parsing the file.
    ASSERT_TRUE(tools::BuildRom(machineSpec.rom, &builtRom, &error)) << error;
    // The cut comes before new.bin is read below, so newImage holds the short content too and the
    // size check at the end of the load fits both cases.
    if (truncateNewImage) std::filesystem::resize_file(machineFolder / "new.bin", builtRom.bytes.size() - 1);
    ASSERT_TRUE(driver.Start(machineFolder.path(), &error)) << error;
    // Taken before any flash, as the reference for a ROM that must stay unchanged.
    romBefore = testing::ReadFileBytes(RomPath());
    newImage = testing::ReadFileBytes(machineFolder / "new.bin");

    ASSERT_TRUE(ReadCurrentRom(nullptr));
    RunOptions.autoFlash = 1;
    RunOptions.fileNameGiven = 1;
    const std::string newPath = machineFolder / "new.bin";
    // Copying one byte less than the array holds leaves its last byte for the terminator.
    std::strncpy(RunOptions.fileName, newPath.c_str(), sizeof RunOptions.fileName - 1);
    LoadBiosImage(page);
    ASSERT_EQ(ImageRecord.size, newImage.size());
    // The new image's flash module: a Phoenix ROM's own parse finds none.
    ProgramFlags |= flags::kExecuteFromNewBios;
  }

  std::string RomPath() const { return machineFolder / machineSpec.romFile; }
  std::vector<std::string> Events() const { return ReadLines(machineFolder / "events.log"); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes) texts.push_back(box.text);
    return texts;
  }

  testing::ScopedSystemRoot root;
  testing::TempFolder machineFolder{"zentrel-flash-machine"};
  // Must stay below machineFolder: members are built in order of declaration, and this one reads
  // the folder's path. Destruction runs the other way, so the variable is dropped before the
  // folder.
  testing::ScopedEnvironment machineEnvironment{"ZENTREL_MACHINE", machineFolder.path()};
  tools::MachineSpec machineSpec;
  tools::BuiltRom builtRom;
  bool truncateNewImage = false;
  driver::InProcessDriver driver;
  fakes::RecordingMessageBoxes boxes;
  RecordingPage page;
  std::vector<uint8_t> romBefore;
  std::vector<uint8_t> newImage;
};

struct LayoutCase {
  const char* name;
  layout::Kind kind;
};

class MachineLayoutFlashTest : public MachineFlashTest, public ::testing::WithParamInterface<LayoutCase> {
 protected:
  void SetUp() override {
    // The base sets the Corvane spec, so the kind of the parameter has to be applied after it.
    MachineFlashTest::SetUp();
    machineSpec.rom = tools::DefaultRomSpec(GetParam().kind);
  }
  VirtualClock clock{kBreath};
};

TEST_P(MachineLayoutFlashTest, SilentRunProgramsTheNewImage) {
  // Set before PrepareMachine so that the load is silent as well; the empty boxes and status list
  // below speak for both the load and the flash.
  RunOptions.silent = 1;
  PrepareMachine();

  FlashBios(page);

  EXPECT_EQ(ExitCode, 0);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(page.statusList.lines.empty());
  EXPECT_EQ(testing::ReadFileBytes(RomPath()), newImage) << "boot block written too (not kept)";
  EXPECT_TRUE(HasEvent(Events(), "program ecx=0x1"));
  EXPECT_EQ(RunOptions.imageLoaded, 0);
}

TEST_P(MachineLayoutFlashTest, ImageOneByteShortIsRefusedBeforeTheDeviceOpens) {
  RunOptions.silent = 1;
  truncateNewImage = true;
  PrepareMachine();
  // With these checks off, the refusal must come from the coverage test. They are cleared after
  // the load, so nothing the load sets in ProgramFlags can bring them back.
  ProgramFlags &= ~(flags::kVerifySize | flags::kVerifyChecksum | flags::kVerifyModelId | flags::kVerifyReleaseDate);
  // Reading the ROM back already leaves events, so the test compares counts instead of expecting
  // an empty log.
  const size_t eventsBefore = Events().size();

  FlashBios(page);

  EXPECT_EQ(ExitCode, 2);
  EXPECT_EQ(testing::ReadFileBytes(RomPath()), romBefore);
  const std::vector<std::string> events = Events();
  EXPECT_EQ(events.size(), eventsBefore) << "no request after the load: " << events.back();
}

INSTANTIATE_TEST_SUITE_P(Layouts, MachineLayoutFlashTest,
                         ::testing::Values(LayoutCase{"Corvane", layout::Kind::Corvane},
                                           LayoutCase{"Award", layout::Kind::Award},
                                           LayoutCase{"Phoenix", layout::Kind::Phoenix}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MachineFlashTest, KeptDmiDataOfTheRomReachesTheProgrammedRom) {
  VirtualClock clock{kBreath};
  RunOptions.silent = 1;
  PrepareMachine();
  ProgramFlags |= flags::kKeepDmi;
  // Without DMI data found in the first place, keeping it would prove nothing.
  ASSERT_TRUE(RunStatus & status::kFoundDmi);
  const tools::AreaPlacement dmi = builtRom.areas.at("dmiArea");

  FlashBios(page);

  ASSERT_EQ(ExitCode, 0);
  const std::vector<uint8_t> after = testing::ReadFileBytes(RomPath());
  ASSERT_EQ(after.size(), romBefore.size());
  // Three comparisons belong together: the area equals the old ROM, it differs from the new image,
  // and the bytes in front of it equal the new image. Without the second, equal DMI data in both
  // would pass even if nothing were kept; without the third, a ROM that was not programmed would
  // pass.
  EXPECT_TRUE(std::equal(after.begin() + dmi.offset, after.begin() + dmi.offset + dmi.length,
                         romBefore.begin() + dmi.offset));
  EXPECT_FALSE(std::equal(after.begin() + dmi.offset, after.begin() + dmi.offset + dmi.length,
                          newImage.begin() + dmi.offset));
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + dmi.offset, newImage.begin()));
}

// One way for a flash to fail. The arrange function runs before the machine is written, while
// stopDriver acts after the image is loaded, because PrepareMachine itself needs the driver.
struct MachineFailureCase {
  const char* name;
  void (*arrange)(tools::MachineSpec&);
  bool stopDriver;  // the device is gone when the flash starts
  int exitCode;
  std::vector<std::string> lastBoxes;  // the boxes at the end of the list
  std::vector<std::string> lines;
  bool programRequested;  // the request was sent (and refused by the firmware)
};

void PrintTo(const MachineFailureCase& c, std::ostream* os) { *os << c.name; }

void FailSupportRequest(tools::MachineSpec& machineSpec) { machineSpec.failRequest = "ZSBICheck"; }
// The value comes back in the expected box text as "Status: 0x86".
void FailProgramming(tools::MachineSpec& machineSpec) { machineSpec.programAh = 0x86; }
void UnplugOnWeakBattery(tools::MachineSpec& machineSpec) {
  machineSpec.powerCheck = true;
  machineSpec.acLine = 0;
  machineSpec.batteryPercent = 15;
  // The machine's settings are not enough: the power test also needs this option of the run.
  RunOptions.verifyPower = 1;
}
void Nothing(tools::MachineSpec&) {}

class MachineFailureTest : public MachineFlashTest, public ::testing::WithParamInterface<MachineFailureCase> {
 protected:
  VirtualClock clock{kBreath};
};

TEST_P(MachineFailureTest, InteractiveRunReportsAndLeavesTheRomAsItWas) {
  const MachineFailureCase& c = GetParam();
  c.arrange(machineSpec);
  PrepareMachine();
  if (c.stopDriver) driver.Stop();
  // An interactive load may leave its own boxes and lines; dropping them leaves those of the
  // flash.
  boxes.boxes.clear();
  page.statusList.lines.clear();

  FlashBios(page);

  EXPECT_EQ(ExitCode, c.exitCode);
  const std::vector<std::string> shown = BoxTexts();
  // Stops here if too few boxes came, since the subtraction below would otherwise reach in front
  // of the first one.
  ASSERT_GE(shown.size(), c.lastBoxes.size());
  EXPECT_EQ(std::vector<std::string>(shown.end() - c.lastBoxes.size(), shown.end()), c.lastBoxes);
  EXPECT_EQ(page.statusList.lines, c.lines);
  EXPECT_EQ(testing::ReadFileBytes(RomPath()), romBefore);
  // The trailing space picks out the request itself. A refused request is logged too, so
  // ProgrammingFailed expects the event although the ROM stays as it was.
  EXPECT_EQ(HasEvent(Events(), "program "), c.programRequested);
  ASSERT_EQ(page.posted.back(), (fakes::PostedMessage{0x0111, 2, 0}));
}

// DeviceGone and SupportCheckFailed share exit code 6, and only their boxes tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Failures, MachineFailureTest,
    ::testing::Values(
        MachineFailureCase{"PowerFailed", UnplugOnWeakBattery, false, 16, {kPowerMessage}, {}, false},
        MachineFailureCase{"DeviceGone", Nothing, true, 6, {"Device Driver Open Fail !"}, {}, false},
        MachineFailureCase{"SupportCheckFailed",
                           FailSupportRequest,
                           false,
                           6,
                           {"DeviceIoControl failed, Error: 31", "Check BIOS Support Fail !"},
                           {},
                           false},
        MachineFailureCase{"ProgrammingFailed",
                           FailProgramming,
                           false,
                           5,
                           {"Function not supported, Status: 0x86", "Program ROM Fail !"},
                           {"Programming.........", "Program BIOS Error !!!!!!"},
                           true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MachineFlashTest, RebootAndShutdownAreBothRequestedAfterProgramming) {
  VirtualClock clock{kBreath};
  RunOptions.silent = 1;
  RunOptions.reboot = 1;
  RunOptions.shutdown = 1;
  PrepareMachine();

  FlashBios(page);

  const std::vector<std::string> events = Events();
  const auto program = std::find_if(events.begin(), events.end(),
                                    [](const std::string& line) { return line.rfind("program ", 0) == 0; });
  ASSERT_NE(program, events.end());
  // Only events behind the program request are kept, so a restart asked for too early would be
  // missing from the count of two. The check above makes program + 1 valid.
  const std::vector<std::string> after(program + 1, events.end());
  std::vector<std::string> endings;
  for (const std::string& line : after) {
    if (line.rfind("restart", 0) == 0 || line.rfind("shutdown", 0) == 0) endings.push_back(line);
  }
  ASSERT_EQ(endings.size(), 2u);
  EXPECT_EQ(endings[0].rfind("restart flags=0x6", 0), 0u) << endings[0];
  EXPECT_EQ(endings[1].rfind("shutdown flags=0x5", 0), 0u) << endings[1];
}

TEST_F(MachineFlashTest, RemoteRunNeverRestarts) {
  VirtualClock clock{kBreath};
  RunOptions.remote = 1;
  // Both endings are asked for, so their absence from the log comes from the remote mode and not
  // from unset options.
  RunOptions.reboot = 1;
  RunOptions.shutdown = 1;
  PrepareMachine();

  FlashBios(page);

  EXPECT_EQ(ExitCode, 0);
  EXPECT_EQ(testing::ReadFileBytes(RomPath()), newImage);
  EXPECT_FALSE(HasEvent(Events(), "restart"));
  EXPECT_FALSE(HasEvent(Events(), "shutdown"));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MachineFlashTest, BarStepsDuringASlowProgrammingRequest) {
  VirtualClock clock{kBreath};
  // Keeps the request pending long enough for the waiting code to move the bar.
  machineSpec.programMs = 300;
  RunOptions.remote = 1;
  PrepareMachine();

  FlashBios(page);

  ASSERT_EQ(ExitCode, 0);
  EXPECT_EQ(testing::ReadFileBytes(RomPath()), newImage);
  const auto& calls = page.recordingProgress.calls;
  const auto nearlyDone = std::find(calls.begin(), calls.end(), ProgressCall{"pos", 16000});
  ASSERT_NE(nearlyDone, calls.end());
  // Counts the steps made before the bar was first set to 16000. Steps after that point would not
  // show movement during the request.
  EXPECT_GT(std::count(calls.begin(), nearlyDone, ProgressCall{"step", 0}), 0);
}

}  // namespace
}  // namespace zentrel::flashtest
