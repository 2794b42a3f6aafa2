// zentrel-mkrom as a process: what it writes for each layout and option, and how it
// refuses what it cannot make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/run_state.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"
#include "tools/password_keys.h"
#include "tools/rom_builder.h"

namespace zentrel::tools {
namespace {

using zentrel::testing::FileExists;
using zentrel::testing::ReadTextFile;
using zentrel::testing::RunProcess;

// Runs zentrel-mkrom as a child process and compares its exit status, output and files with what
// the builder functions give in process. Image cases describe one RomSpec twice, on the command
// line and by hand, and the bytes must agree. Machine cases read back machine.ini and the ROM
// files, while refusal cases expect a status, a message on standard error and no output. The
// program has to be built before the tests run, and BinDir() has to end in a separator because the
// name is simply appended to it.
zentrel::testing::ProcessResult Mkrom(std::vector<std::string> arguments) {
  zentrel::testing::ProcessOptions options;
  options.arguments = std::move(arguments);
  return RunProcess(zentrel::testing::BinDir() + "zentrel-mkrom", options);
}

// Keeps zero bytes, since the length comes from the iterators; the result can be compared directly
// with a file read into a string.
std::string Bytes(const BuiltRom& rom) { return std::string(rom.bytes.begin(), rom.bytes.end()); }

class MkromTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  zentrel::testing::TempFolder folder_{"zentrel-mkrom"};
};

// The same ROM described on the command line and in process gives the same bytes.
struct ImageCase {
  const char* name;
  // Options only: the test puts the command word and --out in front, because the folder is not
  // known until it runs.
  std::vector<std::string> arguments;
  RomSpec romSpec;
};

// A plain function pointer is enough for the lambdas below as long as they capture nothing; null
// leaves the layout's defaults untouched.
RomSpec RomSpecFor(layout::Kind kind, void (*change)(RomSpec&) = nullptr) {
  RomSpec romSpec = DefaultRomSpec(kind);
  if (change) change(romSpec);
  return romSpec;
}

// The shared fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class MkromImageTest : public MkromTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(MkromImageTest, WritesTheImageOfItsOptions) {
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.insert(arguments.begin(), {"image", "--out", folder_ / "image.bin"});
  const auto result = Mkrom(arguments);
  // Checked before the status, which means something only if the process ran to its own end.
  ASSERT_TRUE(result.exited) << result.error;
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  BuiltRom expected;
  std::string error;
  ASSERT_TRUE(BuildRom(GetParam().romSpec, &expected, &error)) << error;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary images.
  EXPECT_TRUE(ReadTextFile(folder_ / "image.bin") == Bytes(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Options, MkromImageTest,
    ::testing::Values(
        ImageCase{"CorvaneDefaults", {"--layout", "corvane"}, RomSpecFor(layout::Kind::Corvane)},
        ImageCase{"AwardDefaults", {"--layout", "award"}, RomSpecFor(layout::Kind::Award)},
        ImageCase{"PhoenixDefaults", {"--layout", "phoenix"}, RomSpecFor(layout::Kind::Phoenix)},
        ImageCase{"Identification",
                  {"--layout", "award", "--blocks", "4", "--model", "QQ", "--version", "V2.00 X", "--date",
                   "01/02/03", "--serial", "SER0000001", "--physical-address", "0xFFF00000"},
                  RomSpecFor(layout::Kind::Award,
                       [](RomSpec& s) {
                         s.blocks = 4;
                         s.modelId = "QQ";
                         s.version = "V2.00 X";
                         s.releaseDate = "01/02/03";
                         s.serialNumber = "SER0000001";
                         // Overrides the address derived from the size, which for 4 blocks would
                         // be 0x100000000 - 0x40000 = 0xFFFC0000.
                         s.physicalAddress = 0xFFF00000;
                       })},
        ImageCase{"AreasAndFills",
                  {"--layout", "phoenix", "--areas", "kbcArea,slpDataArea", "--area-length", "kbcArea=0x1234",
                   "--area-fill", "0x11", "--code-fill", "0", "--boot-fill", "255", "--time", "01:02:03"},
                  RomSpecFor(layout::Kind::Phoenix,
                       [](RomSpec& s) {
                         s.areas = std::set<std::string>{"kbcArea", "slpDataArea"};
                         // Numbers are accepted in hexadecimal and in decimal: this case mixes
                         // 0x1234 and 0x11 with 0 and 255.
                         s.areaLengths["kbcArea"] = 0x1234;
                         s.areaFill = 0x11;
                         // Zero is a real fill value and must not be taken for an option left out.
                         s.codeFill = 0;
                         s.bootBlockFill = 255;
                         s.buildTime = "01:02:03";
                       })},
        ImageCase{"CorvaneVariants",
                  {"--layout", "corvane", "--dmi-via", "anchor", "--f0-block", "3", "--no-boot-block", "--areas",
                   "none"},
                  RomSpecFor(layout::Kind::Corvane,
                       [](RomSpec& s) {
                         s.corvaneDmi = CorvaneDmi::SmAnchor;
                         s.f0Block = 3;
                         s.bootBlock = false;
                         // The word none gives an empty selection. That differs from leaving the
                         // option out, which keeps the layout's default areas.
                         s.areas = std::set<std::string>{};
                       })},
        ImageCase{"AwardChecksumAndBroken",
                  {"--layout", "award", "--checksum-type", "5", "--checksum-options", "2", "--broken",
                   "bad-checksum,areas-outside"},
                  RomSpecFor(layout::Kind::Award,
                       [](RomSpec& s) {
                         s.awardChecksumType = 5;
                         s.awardChecksumOptions = 2;
                         // The comma-separated names are combined into one bit mask.
                         s.broken = broken::kBadChecksum | broken::kAreasOutside;
                       })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MkromTest, WritesAMachineFolder) {
  const std::string dir = folder_ / "machine";
  // The --set values are applied over what the other options and defaults produce: FIRMWARE.ZSBI
  // changes from 1 to 0, and FAULTS.NEW_KEY is added.
  const auto result = Mkrom({"machine", "--layout", "corvane", "--out", dir, "--blocks", "8", "--setup-password", "abc",
                             "--platform", "9x", "--power-check", "--brand", "1", "--program-ms", "250", "--set",
                             "FIRMWARE.ZSBI=0", "--set", "FAULTS.NEW_KEY=7", "--new-date", "12/24/10",
                             "--new-version", "V9.99"});
  ASSERT_TRUE(result.exited) << result.error;
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const std::string ini = ReadTextFile(dir + "/machine.ini");
  // Corvane contributes no layout bit, so only the power check's 0x2 is left in FLAGS. Eight
  // blocks give 0x100000000 - 0x80000 = 0xFFF80000. The brand selects scan codes, which for these
  // letters are the same as without it, so the digest is that of 1E 30 2E.
  for (const char* line : {"PLATFORM=9x\n", "FLAGS=0x2\n", "BRAND=1\n", "PROGRAM_MS=250\n", "ZSBI=0\n",
                           "NEW_KEY=7\n", "PHYSICAL_ADDRESS=0xFFF80000\n",
                           "SETUP_PASSWORD_SHA256=068afd9ffa954fd255396c87e16a7f3c3694d3119931395647093728e8bca03f\n"}) {
    EXPECT_NE(ini.find(line), std::string::npos) << line;
  }
  // Shows that the old value was replaced and not kept beside the new one.
  EXPECT_EQ(ini.find("ZSBI=1"), std::string::npos);

  RomSpec rom = DefaultRomSpec(layout::Kind::Corvane);
  rom.blocks = 8;
  // The order matters: the newer image is derived from the 8-block ROM first, and then --new-date
  // and --new-version overwrite the raised date and version. The current ROM keeps its own.
  RomSpec newer = NewerImageOf(rom);
  newer.releaseDate = "12/24/10";
  newer.version = "V9.99";
  BuiltRom builtRom;
  BuiltRom builtNew;
  std::string error;
  // The second build is skipped when the first fails, so error holds the message of the build that
  // failed.
  ASSERT_TRUE(BuildRom(rom, &builtRom, &error) && BuildRom(newer, &builtNew, &error)) << error;
  EXPECT_TRUE(ReadTextFile(dir + "/rom.bin") == Bytes(builtRom));
  EXPECT_TRUE(ReadTextFile(dir + "/new.bin") == Bytes(builtNew));
}

TEST_F(MkromTest, MachineWithoutNewImage) {
  const std::string dir = folder_ / "machine";
  // The name given with --rom-file has to reach both the file on disk and the ROM key, or the
  // settings would name a file that does not exist.
  const auto result = Mkrom({"machine", "--layout", "award", "--out", dir, "--no-new-image", "--rom-file", "bios.rom"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(FileExists(dir + "/bios.rom"));
  EXPECT_FALSE(FileExists(dir + "/new.bin"));
  EXPECT_NE(ReadTextFile(dir + "/machine.ini").find("ROM=bios.rom\n"), std::string::npos);
}

// Requested help goes to standard output with status 0, whereas refusals write to standard error.
TEST_F(MkromTest, HelpPrintsUsage) {
  const auto result = Mkrom({"--help"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.standardOutput.find("Usage: zentrel-mkrom"), std::string::npos);
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  // 2 when the command line itself is rejected, 1 when it parses but the ROM or the folder cannot
  // be made from it.
  int status;
};

class MkromRefusalTest : public MkromTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MkromRefusalTest, RefusesAndWritesNothing) {
  std::vector<std::string> arguments = GetParam().arguments;
  // Only an argument that is exactly OUT becomes a path in the temporary folder; cases without
  // one, such as Nothing and NoOut, pass unchanged.
  for (std::string& argument : arguments) {
    if (argument == "OUT") argument = folder_ / "out";
  }
  const auto result = Mkrom(arguments);
  ASSERT_TRUE(result.exited) << result.error;
  EXPECT_EQ(result.exitStatus, GetParam().status);
  EXPECT_NE(result.standardError.find("zentrel-mkrom: "), std::string::npos);
  // For the machine cases this path is the folder itself, for the image cases the image file.
  EXPECT_FALSE(FileExists(folder_ / "out"));
}

// Some values sit just past a limit: 66 blocks where 65 still build, and fill 256 where a byte
// ends at 255. "1x" is refused although it starts with a digit. In AreasDoNotFit, dmiArea alone
// takes 0x20000 bytes, the whole of a 2-block ROM; this shows only when the ROM is built, so the
// status is 1.
INSTANTIATE_TEST_SUITE_P(
    Arguments, MkromRefusalTest,
    ::testing::Values(RefusalCase{"Nothing", {}, 2}, RefusalCase{"UnknownWord", {"rom", "--layout", "award"}, 2},
                      RefusalCase{"NoLayout", {"image", "--out", "OUT"}, 2},
                      RefusalCase{"NoOut", {"image", "--layout", "award"}, 2},
                      RefusalCase{"UnknownLayout", {"image", "--layout", "ami", "--out", "OUT"}, 2},
                      RefusalCase{"UnknownOption", {"image", "--layout", "award", "--out", "OUT", "--colour", "red"}, 2},
                      RefusalCase{"MissingValue", {"image", "--layout", "award", "--out", "OUT", "--blocks"}, 2},
                      RefusalCase{"NotANumber", {"image", "--layout", "award", "--out", "OUT", "--blocks", "1x"}, 2},
                      RefusalCase{"TooManyBlocks", {"image", "--layout", "award", "--out", "OUT", "--blocks", "66"}, 2},
                      RefusalCase{"FillTooLarge", {"image", "--layout", "award", "--out", "OUT", "--area-fill", "256"}, 2},
                      RefusalCase{"UnknownBrokenVariant",
                                  {"image", "--layout", "award", "--out", "OUT", "--broken", "bad-date"}, 2},
                      RefusalCase{"MachineOptionForAnImage",
                                  {"image", "--layout", "award", "--out", "OUT", "--brand", "1"}, 2},
                      RefusalCase{"NewImageOptionForAnImage",
                                  {"image", "--layout", "award", "--out", "OUT", "--new-date", "01/01/10"}, 2},
                      RefusalCase{"SetWithoutSection", {"machine", "--layout", "award", "--out", "OUT", "--set", "A=1"}, 1},
                      RefusalCase{"ModelIdTooLong", {"image", "--layout", "corvane", "--out", "OUT", "--model", "ABC"}, 1},
                      RefusalCase{"AreasDoNotFit",
                                  {"machine", "--layout", "award", "--out", "OUT", "--blocks", "2", "--area-length",
                                   "dmiArea=0x20000"},
                                  1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel::tools
