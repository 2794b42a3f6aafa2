// zentrel-inspect as a process: the parser's view of sample images, with the areas at
// the offsets the builder put them, and "not found" for what points outside.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"
#include "tools/rom_builder.h"

#include <nlohmann/json.hpp>

namespace zentrel::tools {
namespace {

using zentrel::testing::RunProcess;

// The result is returned unchecked, so tests that expect a refusal can use it too.
zentrel::testing::ProcessResult Inspect(std::vector<std::string> arguments) {
  zentrel::testing::ProcessOptions options;
  options.arguments = std::move(arguments);
  return RunProcess(zentrel::testing::BinDir() + "zentrel-inspect", options);
}

// Lowercase without leading zeros, the form the tool prints: 4096 becomes 0x1000. The longest
// text, 0x and eight digits, fits the buffer.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// Tests build an image, keep the builder's own record of where it put things and compare the
// tool's output with that record, so a change in the builder's placement needs no new literals
// here.
class InspectTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }

  // Builds romSpec into a file of the temporary folder.
  BuiltRom Write(const RomSpec& romSpec, const std::string& name) {
    // Returned as well as written to disk, because its offsets and texts are the expected values.
    // EXPECT is used since ASSERT cannot return from a function that gives back a value.
    BuiltRom rom;
    std::string error;
    EXPECT_TRUE(BuildRom(romSpec, &rom, &error)) << error;
    // Built from a range, the string keeps the image's zero bytes; built from a C string it would
    // end at the first one.
    EXPECT_TRUE(zentrel::testing::WriteTextFile(folder_ / name, std::string(rom.bytes.begin(), rom.bytes.end())));
    return rom;
  }

  zentrel::testing::TempFolder folder_{"zentrel-inspect"};
};

// Matches whole lines only, so a line ending in 0x10 is not found in one ending in 0x100. The
// leading line feed means that the very first line of the output can never match.
bool HasLine(const std::string& output, const std::string& line) {
  return output.find("\n" + line + "\n") != std::string::npos;
}

struct LayoutCase {
  const char* name;
  layout::Kind kind;
  // The options only; the test adds the file name last, once its folder exists.
  std::vector<std::string> arguments;
  const char* vendor;
  const char* version;
};

class InspectLayoutTest : public InspectTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(InspectLayoutTest, PrintsEveryAreaWhereTheBuilderPutIt) {
  const BuiltRom rom = Write(DefaultRomSpec(GetParam().kind), "rom.bin");
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.push_back(folder_ / "rom.bin");
  const auto result = Inspect(arguments);
  ASSERT_TRUE(result.exited) << result.error;
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const std::string& out = result.standardOutput;
  EXPECT_TRUE(HasLine(out, std::string("layout: ") + GetParam().vendor)) << out;
  EXPECT_TRUE(HasLine(out, std::string("version: \"") + GetParam().version + "\"")) << out;
  EXPECT_TRUE(HasLine(out, "modelId: \"" + rom.modelId + "\"")) << out;
  EXPECT_TRUE(HasLine(out, "releaseDate: " + std::to_string(rom.releaseDate))) << out;
  EXPECT_TRUE(HasLine(out, "flashModule: offset " + Hex(rom.flashModuleOffset))) << out;
  EXPECT_TRUE(HasLine(out, "serialNumber: offset " + Hex(rom.serialOffset) + " \"" + rom.serialText + "\"")) << out;
  // The builder's map decides what must appear, so an area added there is checked without a change
  // here.
  for (const auto& [name, area] : rom.areas) {
    EXPECT_TRUE(HasLine(out, name + ": offset " + Hex(area.offset) + " length " + Hex(area.length))) << name;
  }
  // An image with a kbcArea has had its line checked by the loop above; without one, the tool must
  // say so.
  EXPECT_TRUE(HasLine(out, "kbcArea: not found") || rom.areas.count("kbcArea")) << out;
  // Not a whole-line match, so text after the number is allowed.
  EXPECT_NE(out.find("found: " + Hex(rom.foundBits)), std::string::npos) << out;
}

// Phoenix is given --loaded, without which its flash module and areas are not shown, as the next
// test checks.
INSTANTIATE_TEST_SUITE_P(
    Layouts, InspectLayoutTest,
    ::testing::Values(LayoutCase{"Corvane", layout::Kind::Corvane, {"--layout", "corvane"}, "Corvane", "V1.20"},
                      LayoutCase{"Award", layout::Kind::Award, {"--layout", "award", "--base", "0xFFF00000"}, "Award",
                                 "V1.20 ZT"},
                      LayoutCase{"PhoenixLoaded", layout::Kind::Phoenix, {"--layout", "phoenix", "--loaded"},
                                 "Phoenix", "V1.20"}),
    [](const auto& info) { return std::string(info.param.name); });

// The image is the one from the loaded case above, so the flash module is in the file. Without
// --loaded it is still reported as not found and the found bits as 0, and this is no error: the
// status stays 0.
TEST_F(InspectTest, PhoenixBeforeALoadShowsModelAndDatesOnly) {
  Write(DefaultRomSpec(layout::Kind::Phoenix), "rom.bin");
  const auto result = Inspect({"--layout", "phoenix", folder_ / "rom.bin"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const std::string& out = result.standardOutput;
  EXPECT_TRUE(HasLine(out, "modelId: \"PHX\"")) << out;
  EXPECT_TRUE(HasLine(out, "buildTimeText: \"10:20:30\"")) << out;
  EXPECT_TRUE(HasLine(out, "flashModule: not found")) << out;
  EXPECT_TRUE(HasLine(out, "masterLogoArea: not found")) << out;
  EXPECT_TRUE(HasLine(out, "found: 0x0")) << out;
}

// Areas whose table points outside the image are reported as not found.
// An area whose table entry points outside the image is found (the Keep Data page
// offers it) and shown as lying outside, in the text and in JSON.
TEST_F(InspectTest, AreasPointingOutsideAreFoundAndOutside) {
  RomSpec romSpec = DefaultRomSpec(layout::Kind::Award);
  romSpec.broken = broken::kAreasOutside;
  Write(romSpec, "rom.bin");
  const auto result = Inspect({"--layout", "award", folder_ / "rom.bin"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  for (const char* area : {"dmiArea", "escdArea"}) {
    EXPECT_TRUE(HasLine(result.standardOutput,
                        std::string(area) + ": outside the image (its table entry points past its bytes)"))
        << result.standardOutput;
  }
  EXPECT_TRUE(HasLine(result.standardOutput, "found: 0x28 dmiArea escdArea")) << result.standardOutput;

  const auto json = Inspect({"--layout", "award", "--json", folder_ / "rom.bin"});
  ASSERT_EQ(json.exitStatus, 0) << json.standardError;
  const nlohmann::json report = nlohmann::json::parse(json.standardOutput, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << json.standardOutput;
  const nlohmann::json& image = report.contains("image") ? report["image"] : report;
  EXPECT_EQ(image["found"], nlohmann::json::array({"dmiArea", "escdArea"})) << json.standardOutput;
  EXPECT_EQ(image["outside"], nlohmann::json::array({"dmiArea", "escdArea"})) << json.standardOutput;
  EXPECT_TRUE(image["areas"]["dmiArea"].is_null()) << json.standardOutput;
}

// The ROM base turns the table's addresses into offsets: another base, other offsets.
TEST_F(InspectTest, BaseAddressMovesTableAreas) {
  const BuiltRom rom = Write(DefaultRomSpec(layout::Kind::Award), "rom.bin");
  // An offset is the table's address less the base. Lowering the base by 0x1000 therefore raises
  // the offset by the same amount, so an area at 0x2000 would be shown at 0x3000, while its length
  // stays.
  const auto shifted = Inspect({"--layout", "award", "--base", Hex(rom.physicalAddress - 0x1000), folder_ / "rom.bin"});
  ASSERT_EQ(shifted.exitStatus, 0) << shifted.standardError;
  const AreaPlacement dmi = rom.areas.at("dmiArea");
  EXPECT_TRUE(HasLine(shifted.standardOutput,
                      "dmiArea: offset " + Hex(dmi.offset + 0x1000) + " length " + Hex(dmi.length)))
      << shifted.standardOutput;
  EXPECT_TRUE(HasLine(shifted.standardOutput, "physicalAddress: " + Hex(rom.physicalAddress - 0x1000)));
}

// Without --layout the image's own tags name its layout.
TEST_F(InspectTest, RecognisesTheLayoutOfAPlainImage) {
  // Each round overwrites the same file and passes nothing but its path, so the layout can only
  // come from the content.
  for (const auto& [kind, vendor] : {std::pair{layout::Kind::Corvane, "Corvane"}, std::pair{layout::Kind::Award, "Award"},
                                     std::pair{layout::Kind::Phoenix, "Phoenix"}}) {
    const BuiltRom rom = Write(DefaultRomSpec(kind), "rom.bin");
    const auto result = Inspect({folder_ / "rom.bin"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(HasLine(result.standardOutput, std::string("layout: ") + vendor)) << result.standardOutput;
    EXPECT_TRUE(HasLine(result.standardOutput, "modelId: \"" + rom.modelId + "\"")) << result.standardOutput;
  }
}

// An update program: its block, the option string position by position, its seal and
// its image, as text and as JSON read back.
class InspectProgramTest : public InspectTest {
 protected:
  // zentrel-combine of an Award image with the given options, signed by a fresh key.
  BuiltRom MakeProgram(const std::string& options, std::string* keyHex) {
    const BuiltRom rom = Write(DefaultRomSpec(layout::Kind::Award), "new.bin");
    zentrel::testing::ProcessOptions openssl;
    openssl.arguments = {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                         folder_ / "key.pem"};
    EXPECT_EQ(RunProcess("/usr/bin/openssl", openssl).exitStatus, 0);
    openssl.arguments = {"pkey", "-in", folder_ / "key.pem", "-pubout", "-outform", "DER", "-out", folder_ / "key.der"};
    EXPECT_EQ(RunProcess("/usr/bin/openssl", openssl).exitStatus, 0);
    const std::string der = zentrel::testing::ReadTextFile(folder_ / "key.der");
    keyHex->clear();
    for (size_t i = der.size() >= 65 ? der.size() - 65 : 0; i < der.size(); ++i) keyHex->append(Hex2(der[i]));
    zentrel::testing::ProcessOptions combine;
    combine.arguments = {"--image", folder_ / "new.bin", "--out", folder_ / "update", "--options", options,
                         "--sign", folder_ / "key.pem", "--updater", zentrel::testing::BinDir() + "zentrel"};
    const auto combined = RunProcess(zentrel::testing::BinDir() + "zentrel-combine", combine);
    EXPECT_EQ(combined.exitStatus, 0) << combined.standardError;
    return rom;
  }
  static std::string Hex2(char c) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
    return two;
  }
};

TEST_F(InspectProgramTest, JsonShowsTheBlockItsOptionsSealAndImage) {
  std::string options(34, '0');
  for (int on : {0, 5, 18, 27, 30}) options[static_cast<size_t>(on)] = '1';
  options.replace(31, 3, "QRS");
  std::string keyHex;
  const BuiltRom rom = MakeProgram(options, &keyHex);
  const std::string program = zentrel::testing::ReadTextFile(folder_ / "update");

  const auto result = Inspect({"--json", folder_ / "update"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const nlohmann::json report = nlohmann::json::parse(result.standardOutput, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << result.standardOutput;
  EXPECT_EQ(report["kind"], "update program");
  const nlohmann::json& block = report["block"];
  const size_t imageOffset = program.size() - rom.bytes.size();
  EXPECT_EQ(block["imageOffset"], imageOffset);
  EXPECT_EQ(block["imageSize"], rom.bytes.size());
  EXPECT_EQ(block["headerOffset"], imageOffset - 38);
  EXPECT_EQ(block["markerOffset"], imageOffset - 48);
  EXPECT_EQ(block["optionString"], options);
  ASSERT_EQ(block["options"].size(), 32u);  // positions 0 to 30 and the model ID of 31-33
  for (const nlohmann::json& position : block["options"]) {
    const int at = position["position"];
    if (at == 31) {
      EXPECT_EQ(position["value"], "QRS");
    } else {
      EXPECT_EQ(position["on"], options[static_cast<size_t>(at)] == '1') << at;
    }
  }
  EXPECT_EQ(block["options"][27]["field"], "executeFromNewBios");
  EXPECT_EQ(block["seal"]["verdict"], "holds");
  EXPECT_EQ(block["seal"]["signed"], true);
  EXPECT_EQ(block["seal"]["publicKey"], keyHex);
  EXPECT_EQ(block["seal"]["version"], 2);
  EXPECT_EQ(block["seal"]["scheme"], "ECDSA P-256 with SHA-256");
  // The digest covers the block from its marker line to the end of the file.
  EXPECT_EQ(block["seal"]["digestCovers"]["offset"], imageOffset - 48);
  EXPECT_EQ(block["seal"]["digestCovers"]["length"], rom.bytes.size() + 48);
  EXPECT_EQ(block["seal"]["digestCovers"]["what"],
            "the marker line, the header with its option string, and the image");
  const nlohmann::json& image = report["image"];
  EXPECT_EQ(image["layout"], "award");
  EXPECT_EQ(image["modelId"], rom.modelId);
  EXPECT_EQ(image["size"], rom.bytes.size());
  EXPECT_EQ(image["flashModule"], rom.flashModuleOffset);
  for (const auto& [name, area] : rom.areas) {
    EXPECT_EQ(image["areas"][name]["offset"], area.offset) << name;
    EXPECT_EQ(image["areas"][name]["length"], area.length) << name;
  }
  EXPECT_TRUE(image["areas"]["kbcArea"].is_null());
  EXPECT_NE(std::find(image["found"].begin(), image["found"].end(), "dmiArea"), image["found"].end());
}

TEST_F(InspectProgramTest, TextShowsTheSamePositionByPosition) {
  std::string options(34, '0');
  options[24] = '1';
  std::string keyHex;
  const BuiltRom rom = MakeProgram(options, &keyHex);
  const auto result = Inspect({folder_ / "update"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const std::string& out = result.standardOutput;
  EXPECT_TRUE(HasLine(out, "options: " + options)) << out;
  EXPECT_TRUE(HasLine(out, "option 24: 1 reboot")) << out;
  EXPECT_TRUE(HasLine(out, "option 0: 0 keepDmiData")) << out;
  EXPECT_TRUE(HasLine(out, "seal: holds")) << out;
  EXPECT_TRUE(HasLine(out, "publicKey: " + keyHex)) << out;
  EXPECT_TRUE(HasLine(out, "signed: yes (ECDSA P-256 with SHA-256)")) << out;
  const size_t imageOffset = zentrel::testing::ReadTextFile(folder_ / "update").size() - rom.bytes.size();
  char covers[160];
  std::snprintf(covers, sizeof covers,
                "digestCovers: the marker line, the header with its option string, and the image (offset 0x%zx "
                "length 0x%zx)",
                imageOffset - 48, rom.bytes.size() + 48);
  EXPECT_TRUE(HasLine(out, covers)) << out;
  EXPECT_TRUE(HasLine(out, "layout: Award")) << out;
  EXPECT_TRUE(HasLine(out, "imageSize: " + std::to_string(rom.bytes.size()))) << out;
}

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  // 1 for a file that cannot be read, 2 for arguments that are refused.
  int status;
};

class InspectFailureTest : public InspectTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InspectFailureTest, RefusesWithAStatus) {
  std::vector<std::string> arguments = GetParam().arguments;
  for (std::string& argument : arguments) {
    // The case table is built before the test's folder exists, so the path is filled in here.
    // Nothing creates that file.
    if (argument == "MISSING") argument = folder_ / "missing.bin";
  }
  const auto result = Inspect(arguments);
  ASSERT_TRUE(result.exited) << result.error;
  EXPECT_EQ(result.exitStatus, GetParam().status);
  EXPECT_NE(result.standardError.find("zentrel-inspect: "), std::string::npos);
  // A refusal keeps standard output empty, so a caller reading the report from there gets no
  // partial one.
  EXPECT_EQ(result.standardOutput, "");
}

// The cases that expect 2 and name a file name one that does not exist, so they also show that bad
// arguments are reported in preference to an unreadable file.
INSTANTIATE_TEST_SUITE_P(
    Arguments, InspectFailureTest,
    ::testing::Values(FailureCase{"MissingFile", {"--layout", "award", "MISSING"}, 1},
                      FailureCase{"MissingWithoutLayout", {"MISSING"}, 1},
                      FailureCase{"NoFile", {"--layout", "award"}, 2},
                      FailureCase{"UnknownLayout", {"--layout", "ami", "MISSING"}, 2},
                      FailureCase{"BadBase", {"--layout", "award", "--base", "top", "MISSING"}, 2},
                      FailureCase{"TwoFiles", {"--layout", "award", "MISSING", "MISSING"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel::tools
