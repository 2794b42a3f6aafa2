#include "tools/combine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "records/bios_image.h"
#include "image/image_loading.h"
#include "image/image_seal.h"
#include "image/marker_scan.h"
#include "tools/rom_builder.h"
#include "support/fake_page_context.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"

namespace zentrel::tools {
namespace {

namespace fs = std::filesystem;

using zentrel::testing::ReadFileBytes;

// BinDir() is joined to the name without a separator, so it has to end in one.
std::string Updater() { return zentrel::testing::BinDir() + "zentrel"; }

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next call can read it in full. An existing file is truncated, and an empty vector leaves a file
// of zero bytes.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Ten bytes with the CR LF. With the 38-byte header behind it this makes the 48 bytes that tests
// subtract to step back from the image to the marker.
std::string MarkerLine() { return std::string(kMarkerFirstHalf) + kMarkerSecondHalf + "\r\n"; }

// A real image of the layout, as zentrel-mkrom builds it.
std::vector<uint8_t> RealImage(layout::Kind kind, uint32_t blocks = 2) {
  RomSpec spec = DefaultRomSpec(kind);
  spec.blocks = blocks;
  BuiltRom built;
  std::string error;
  // A failed build is reported with EXPECT, because ASSERT returns without a value and so needs a
  // void function.
  EXPECT_TRUE(BuildRom(spec, &built, &error)) << error;
  return built.bytes;
}

// The factor 13 is odd, so the bytes run through all 256 values before they repeat: 7, 20, 33 and
// so on, with 254 at index 19 and, wrapped round, 11 at index 20. A copy shifted by a few bytes
// therefore differs. No layout recognises the pattern, so tests that want it combined pass
// --force.
std::vector<uint8_t> SampleImage(size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 13 + 7);
  return image;
}

class CombineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loader test changes globals such as RunOptions and RomInfo, and these would carry over
    // into a later test of the same process.
    ResetRunState();
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zentrel-combine-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(fs::exists(Updater())) << "the updater must be built: " << Updater();
  }
  // Runs after a failed ASSERT as well, so a failing test removes its folder too.
  void TearDown() override { fs::remove_all(dir_); }

  // Both streams are emptied first, so after a second call in one test the text belongs to that
  // call alone.
  int Combine(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return RunCombine(args, out_, err_);
  }
  // Folders are listed but not entered. directory_iterator gives no fixed order, so the sort is
  // what makes a comparison with a literal list or an earlier snapshot reliable.
  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The updater's size once stripped, learnt from a program made without a header.
  size_t StrippedUpdaterSize() {
    // A one-byte image is neither a known layout nor a whole block, which is why the call below
    // needs --force.
    WriteBytes(dir_ / "one.bin", {0x42});
    EXPECT_EQ(Combine({"--image", (dir_ / "one.bin").string(), "--out", (dir_ / "probe").string(), "--updater",
                       Updater(), "--options", std::string(34, '0'), "--force"}),
              0)
        << err_.str();
    // Everything that is not updater comes off: seal, marker line, header and the single image
    // byte. The result holds only while combine writes exactly these parts.
    const size_t size = fs::file_size(dir_ / "probe") - kSealLength - kMarkerLineLength - kHeaderLength - 1;
    // Both files go again, because the caller compares the whole folder listing afterwards.
    fs::remove(dir_ / "probe");
    fs::remove(dir_ / "one.bin");
    return size;
  }

  fs::path dir_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CombineTest, WritesStrippedUpdaterMarkerHeaderAndImage) {
  const std::vector<uint8_t> image = SampleImage(0x20000);
  WriteBytes(dir_ / "new.bin", image);
  const std::string options = "1111111011110111111111111111111ABC";
  ASSERT_EQ(options.size(), 34u);
  ASSERT_EQ(Combine({"--image", (dir_ / "new.bin").string(), "--out", (dir_ / "update").string(), "--options",
                     options, "--rom-blocks", "2", "--force"}),
            0)
      << err_.str();

  const std::vector<uint8_t> program = ReadFileBytes(dir_ / "update");
  // The seal stands in front of the marker, where a loader that knows none reads it as
  // the updater's last bytes.
  const std::optional<ImageSeal> seal =
      DecodeSealEndingAt(program.data(), program.size(), program.size() - image.size() - 48);
  ASSERT_TRUE(seal.has_value());
  const std::vector<uint8_t> block = [&] {
    std::vector<uint8_t> b = Bytes(MarkerLine() + "Z!SH" + options);
    b.insert(b.end(), image.begin(), image.end());
    return b;
  }();
  // Its digest covers the marker line, the header with its option string, and the image.
  EXPECT_EQ(seal->version, kSealVersion);
  EXPECT_EQ(seal->sha256, Sha256Of(block.data(), block.size()));
  EXPECT_EQ(seal->imageLength, image.size());
  EXPECT_EQ(seal->headerLength, 38u);
  EXPECT_FALSE(seal->IsSigned());
  ASSERT_GT(program.size(), block.size());
  const size_t updaterSize = program.size() - block.size();
  EXPECT_TRUE(std::equal(block.begin(), block.end(), program.begin() + static_cast<long>(updaterSize)));
  // An ELF program that lost its debug information.
  EXPECT_EQ(std::string(program.begin(), program.begin() + 4), "\x7f" "ELF");
  EXPECT_LE(updaterSize - kSealLength, fs::file_size(Updater()));
  EXPECT_EQ(fs::status(dir_ / "update").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
  EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"new.bin", "update"}));
}

TEST_F(CombineTest, ZsetFileGivesTheHeaderAsItIs) {
  const std::string zset = "Z!SH" + std::string("0101010101010101010101010101010XYZ");
  ASSERT_EQ(zset.size(), 38u);
  WriteBytes(dir_ / "Zset.txt", Bytes(zset));
  WriteBytes(dir_ / "new.bin", SampleImage(100));
  ASSERT_EQ(Combine({"--image", (dir_ / "new.bin").string(), "--out", (dir_ / "update").string(), "--zset",
                     (dir_ / "Zset.txt").string(), "--force"}),
            0)
      << err_.str();
  const std::vector<uint8_t> program = ReadFileBytes(dir_ / "update");
  // Steps back over the 100 image bytes, then over the 48 bytes of marker and header.
  const std::string tail(program.end() - 100 - 48, program.end() - 100);
  EXPECT_EQ(tail, MarkerLine() + zset);
}

// Without --options or --zset: the layout's safe defaults, shown decoded, and a summary
// whose digest is the output's.
struct DefaultCase {
  layout::Kind kind;
  // Used in the summary line and as the test's name suffix, so it may hold only letters, digits
  // and underscores.
  const char* layout;
  const char* options;
  // The names of the positions set to 1, in ascending order. For
  // 1000010000000000011110000000000000 these are positions 0, 5, 17, 18, 19 and 20.
  const char* decoded;
};

// CombineTest is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CombineDefaults : public CombineTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(CombineDefaults, WriteTheSafeStringAndSummarise) {
  const DefaultCase& c = GetParam();
  const std::vector<uint8_t> image = RealImage(c.kind);
  WriteBytes(dir_ / "new.bin", image);
  ASSERT_EQ(Combine({"--image", (dir_ / "new.bin").string(), "--out", (dir_ / "update").string()}), 0)
      << err_.str();
  const std::vector<uint8_t> program = ReadFileBytes(dir_ / "update");
  EXPECT_EQ(std::string(program.end() - static_cast<long>(image.size()) - 38, program.end() - static_cast<long>(image.size())),
            std::string("Z!SH") + c.options);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), program.end() - static_cast<long>(image.size())));

  const std::string summary = out_.str();
  const std::array<uint8_t, 32> digest = Sha256Of(program.data(), program.size());
  std::string hex;
  for (uint8_t b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  for (const std::string& line :
       {std::string("layout: ") + c.layout, std::string("options: ") + c.options + " (the default)",
        std::string("options on: ") + c.decoded, std::string("image size: 131072 bytes (2 blocks)"),
        "output size: " + std::to_string(program.size()) + " bytes", "output SHA-256: " + hex,
        std::string("signed: no"),
        std::string("The program needs flash.sys beside it (or the flash service) to update a BIOS.")}) {
    EXPECT_NE(summary.find(line + "\n"), std::string::npos) << line << "\n" << summary;
  }
  EXPECT_NE(summary.find("model ID: \""), std::string::npos) << summary;
  EXPECT_NE(summary.find("--options STRING"), std::string::npos) << summary;
  EXPECT_EQ(err_.str(), "");
}

// Phoenix differs from the other two in two positions: 19, verifyChecksum, is 0 and 27,
// executeFromNewBios, is 1.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CombineDefaults,
    ::testing::Values(
        DefaultCase{layout::Kind::Corvane, "corvane", "1000010000000000011110000000000000",
                    "keepDmiData, keepBootBlock, verifyReleaseDate, verifyModelId, verifyChecksum, verifySize"},
        DefaultCase{layout::Kind::Award, "award", "1000010000000000011110000000000000",
                    "keepDmiData, keepBootBlock, verifyReleaseDate, verifyModelId, verifyChecksum, verifySize"},
        DefaultCase{layout::Kind::Phoenix, "phoenix", "1000010000000000011010000001000000",
                    "keepDmiData, keepBootBlock, verifyReleaseDate, verifyModelId, verifySize, "
                    "executeFromNewBios"}),
    [](const auto& info) { return std::string(info.param.layout); });

TEST_F(CombineTest, ForceTakesADoubtfulImageWithAWarning) {
  // 100 bytes of pattern break two rules at once, so both warnings must appear while the status
  // stays 0.
  WriteBytes(dir_ / "new.bin", SampleImage(100));
  ASSERT_EQ(Combine({"--image", (dir_ / "new.bin").string(), "--out", (dir_ / "update").string(), "--force"}), 0)
      << err_.str();
  EXPECT_NE(err_.str().find("warning: no layout recognises"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("warning: the image " + (dir_ / "new.bin").string() + " has 100 bytes"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(out_.str().find("layout: unrecognised\n"), std::string::npos) << out_.str();
}

// Every refusal: a non-zero status, a message, and nothing left behind (an earlier
// output stays as it was).
struct RefusalCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the scratch folder
  const char* message;            // a part of the message
};

class CombineRefusal : public CombineTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CombineRefusal, LeavesNothingBehind) {
  WriteBytes(dir_ / "new.bin", RealImage(layout::Kind::Corvane, 1));
  WriteBytes(dir_ / "random.bin", SampleImage(0x10000));
  WriteBytes(dir_ / "odd.bin", [] {
    std::vector<uint8_t> odd = RealImage(layout::Kind::Award, 1);
    odd.push_back(0xFF);
    return odd;
  }());
  WriteBytes(dir_ / "passwd", Bytes("root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/usr/sbin:/bin/false\n"));
  WriteBytes(dir_ / "program.elf", [] {
    std::vector<uint8_t> elf = RealImage(layout::Kind::Corvane, 1);
    std::memcpy(elf.data(), "\x7f" "ELF", 4);
    return elf;
  }());
  WriteBytes(dir_ / "marked.bin", [] {
    std::vector<uint8_t> marked = RealImage(layout::Kind::Corvane, 1);
    const std::string marker = MarkerLine();
    std::copy(marker.begin(), marker.end(), marked.begin() + 0x20);
    return marked;
  }());
  fs::create_directories(dir_ / "folder");
  WriteBytes(dir_ / "empty.bin", {});
  WriteBytes(dir_ / "short.zset", Bytes("Z!SH" + std::string(33, '1')));
  WriteBytes(dir_ / "long.zset", Bytes("Z!SH" + std::string(35, '1')));
  WriteBytes(dir_ / "untagged.zset", Bytes("ZZSH" + std::string(34, '1')));
  WriteBytes(dir_ / "good.zset", Bytes("Z!SH" + std::string(34, '1')));
  WriteBytes(dir_ / "update", Bytes("earlier program"));
  // A link at the output's name is neither replaced nor written through.
  fs::create_symlink(dir_ / "update", dir_ / "linked-update");
  const std::vector<std::string> before = FilesInDir();

  std::vector<std::string> args;
  for (std::string a : GetParam().args) {
    if (!a.empty() && a[0] == '@') a = (dir_ / a.substr(1)).string();
    args.push_back(a);
  }
  EXPECT_NE(Combine(args), 0);
  EXPECT_NE(err_.str().find(GetParam().message), std::string::npos) << err_.str();
  EXPECT_EQ(FilesInDir(), before);
  EXPECT_EQ(ReadFileBytes(dir_ / "update"), Bytes("earlier program"));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CombineRefusal,
    ::testing::Values(
        RefusalCase{"OptionsTooShort", {"--image", "@new.bin", "--out", "@update", "--options", std::string(33, '1')},
                    "exactly 34 characters"},
        RefusalCase{"OptionsTooLong", {"--image", "@new.bin", "--out", "@update", "--options", std::string(35, '1')},
                    "exactly 34 characters"},
        RefusalCase{"ZsetTooShort", {"--image", "@new.bin", "--out", "@update", "--zset", "@short.zset"},
                    "exactly 38 bytes"},
        RefusalCase{"ZsetTooLong", {"--image", "@new.bin", "--out", "@update", "--zset", "@long.zset"},
                    "exactly 38 bytes"},
        RefusalCase{"ZsetWithoutTag", {"--image", "@new.bin", "--out", "@update", "--zset", "@untagged.zset"},
                    "starting \"Z!SH\""},
        RefusalCase{"ZsetMissing", {"--image", "@new.bin", "--out", "@update", "--zset", "@none.zset"},
                    "cannot open"},
        RefusalCase{"BothHeaders",
                    {"--image", "@new.bin", "--out", "@update", "--zset", "@good.zset", "--options",
                     std::string(34, '1')},
                    "not both"},
        RefusalCase{"NoImage", {"--out", "@update"}, "--image and --out"},
        RefusalCase{"NoOut", {"--image", "@new.bin"}, "--image and --out"},
        RefusalCase{"ImageMissing", {"--image", "@none.bin", "--out", "@update"}, "cannot open"},
        RefusalCase{"ImageEmpty", {"--image", "@empty.bin", "--out", "@update"}, "is empty"},
        RefusalCase{"UpdaterMissing", {"--image", "@new.bin", "--out", "@update", "--updater", "@none"},
                    "cannot read the updater"},
        RefusalCase{"UpdaterNotAProgram", {"--image", "@new.bin", "--out", "@update", "--updater", "@new.bin"},
                    "cannot strip"},
        RefusalCase{"UnknownArgument", {"--image", "@new.bin", "--out", "@update", "--verbose", "1"},
                    "unknown argument"},
        RefusalCase{"ValueMissing", {"--image", "@new.bin", "--out"}, "needs a value"},
        RefusalCase{"ZeroBlocks", {"--image", "@new.bin", "--out", "@update", "--rom-blocks", "0"}, "1 to 65"},
        RefusalCase{"TooManyBlocks", {"--image", "@new.bin", "--out", "@update", "--rom-blocks", "66"}, "1 to 65"},
        RefusalCase{"BlocksNotANumber", {"--image", "@new.bin", "--out", "@update", "--rom-blocks", "16k"},
                    "1 to 65"},
        RefusalCase{"NoLayoutRecognises", {"--image", "@random.bin", "--out", "@update"},
                    "no layout recognises the image"},
        RefusalCase{"NotWholeBlocks", {"--image", "@odd.bin", "--out", "@update"},
                    "not a whole number of 64 KiB blocks (--force"},
        RefusalCase{"TextFile", {"--image", "@passwd", "--out", "@update"}, "is a text file, not a BIOS image"},
        RefusalCase{"Executable", {"--image", "@program.elf", "--out", "@update"}, "is an executable program"},
        RefusalCase{"MarkerInsideEvenForced", {"--image", "@marked.bin", "--out", "@update", "--force"},
                    "holds the marker line"},
        RefusalCase{"OutputIsTheImage", {"--image", "@new.bin", "--out", "@new.bin"}, "is the input"},
        RefusalCase{"OutputIsTheUpdater", {"--image", "@new.bin", "--out", "@update", "--updater", "@update"},
                    "is the input"},
        RefusalCase{"ImageIsAFolder", {"--image", "@folder", "--out", "@update"}, "is a folder, not a file"},
        RefusalCase{"OutputInAMissingFolder", {"--image", "@new.bin", "--out", "@none/update"},
                    "cannot create a temporary file"},
        RefusalCase{"OutputIsAFolder", {"--image", "@new.bin", "--out", "@folder"}, "cannot rename"},
        RefusalCase{"OutputIsALink", {"--image", "@new.bin", "--out", "@linked-update"}, "cannot rename"},
        RefusalCase{"SigningKeyNotAKey", {"--image", "@new.bin", "--out", "@update", "--sign", "@passwd"},
                    "not an ECDSA P-256 private key"},
        RefusalCase{"SigningKeyMissing", {"--image", "@new.bin", "--out", "@update", "--sign", "@none.pem"},
                    "cannot open"}),
    [](const auto& info) { return std::string(info.param.name); });

// The loader reads the ROM size plus 2 MiB of the program file: a program that fits
// exactly is written, one byte more is refused, for a given ROM size and for the
// largest ROM when none is given.
TEST_F(CombineTest, RefusesAProgramLongerThanTheLoaderReads) {
  const size_t updater = StrippedUpdaterSize();
  const size_t header = kSealLength + 48;
  // An empty argument means that --rom-blocks is left out, and then the limit is that of 65
  // blocks.
  for (const auto& [blocksArg, blocks] : {std::pair<std::string, size_t>{"1", 1}, {"", 65}}) {
    // With 2 MiB of slack, one block gives 65536 + 2097152 = 2162688 bytes, and 65 blocks give
    // 4259840 + 2097152 = 6356992.
    const size_t capacity = blocks * 0x10000 + kImageBufferSlack;
    // Without this check the subtraction below could wrap round to a huge image size.
    ASSERT_GT(capacity, updater + header) << "the updater alone is too large for the test";
    for (size_t extra : {0, 1}) {
      // The length that fills the capacity to its last byte, plus the extra byte of the second
      // round.
      const size_t imageSize = capacity - updater - header + extra;
      WriteBytes(dir_ / "big.bin", std::vector<uint8_t>(imageSize, 0x11));
      std::vector<std::string> args = {"--image", (dir_ / "big.bin").string(), "--out", (dir_ / "update").string(),
                                       "--options", std::string(34, '0'), "--force"};
      if (!blocksArg.empty()) args.insert(args.end(), {"--rom-blocks", blocksArg});
      const int status = Combine(args);
      if (extra == 0) {
        EXPECT_EQ(status, 0) << err_.str();
        EXPECT_EQ(fs::file_size(dir_ / "update"), capacity);
        // Removed so that the next round, with one byte more, can prove that no output was
        // created.
        fs::remove(dir_ / "update");
      } else {
        EXPECT_NE(status, 0);
        EXPECT_NE(err_.str().find("the loader reads only " + std::to_string(capacity) + " bytes"), std::string::npos)
            << err_.str();
        EXPECT_FALSE(fs::exists(dir_ / "update"));
      }
      EXPECT_EQ(FilesInDir(), (std::vector<std::string>{extra == 0 ? "big.bin" : "big.bin"}));
    }
  }
}

// A real update program: the built updater combined with an image, then loaded the way
// the program loads itself: the image is found behind the updater and the options
// come into force.
TEST_F(CombineTest, LoadOfTheCombinedProgramFindsTheImageAndItsOptions) {
  fs::create_directories(dir_ / "state");
  const zentrel::testing::ScopedEnvironment root("ZENTREL_SYSTEM_ROOT", (dir_ / "state").string());
  const std::vector<uint8_t> image = SampleImage(0x20000);
  WriteBytes(dir_ / "new.bin", image);
  // All switches start off, so the ones found on after the load come from the four set here.
  std::string options(34, '0');
  for (int on : {1, 20, 23, 30}) options[static_cast<size_t>(on)] = '1';  // password, size, logo, model ID
  // Positions 31 to 33 hold the model ID that switch 30 enables.
  options.replace(31, 3, "XYZ");
  ASSERT_EQ(Combine({"--image", (dir_ / "new.bin").string(), "--out", (dir_ / "zentrel-update").string(),
                     "--options", options, "--rom-blocks", "2", "--force"}),
            0)
      << err_.str();

  // LoadBiosImage gets only the page as an argument; ROM size and program path reach it through
  // these globals, so they must be set before the call.
  RomInfo.size = 0x20000;
  RunOptions.programDir = dir_.string() + "/";
  std::strcpy(RunOptions.exeName, "zentrel-update");
  RunOptions.autoFlash = 1;
  fakes::FakePageContext page(FreeImageBuffer);
  fakes::RecordingMessageBoxes boxes;
  LoadBiosImage(page);

  EXPECT_EQ(ExitCode, 0);
  EXPECT_TRUE(boxes.boxes.empty());
  ASSERT_EQ(ImageRecord.size, image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), ImageRecord.data));
  // The program file lies in the page's buffer from its start and the record points into it, so
  // this distance equals the image's offset in the file.
  EXPECT_EQ(static_cast<size_t>(ImageRecord.data - page.imageBuffer.start),
            fs::file_size(dir_ / "zentrel-update") - image.size());
  EXPECT_EQ(RunOptions.keepPassword, 1);
  EXPECT_NE(ProgramFlags & 0x800000u, 0u);
  EXPECT_EQ(RunOptions.keepDmiData, 0);
  EXPECT_EQ(RunOptions.verifySize, 1);
  EXPECT_EQ(RunOptions.showLogo, 1);
  EXPECT_EQ(RunOptions.enableIniModelId, 1);
  EXPECT_STREQ(RunOptions.iniModelId, "XYZ");
  EXPECT_EQ(RunOptions.imageLoaded, 1);
  // Exactly one status line: a further message would fail the comparison.
  EXPECT_EQ(page.statusList.lines, std::vector<std::string>{"Loading BIOS binary file OK !!!"});
}

TEST_F(CombineTest, HelpPrintsUsage) {
  EXPECT_EQ(Combine({"--help"}), 0);
  EXPECT_NE(out_.str().find("--rom-blocks N"), std::string::npos);
  // The option positions are documented where a user looks.
  EXPECT_NE(out_.str().find("table \"Option string\" in\ndocs/tools.md"), std::string::npos) << out_.str();
}

}  // namespace
}  // namespace zentrel::tools
