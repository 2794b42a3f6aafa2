#include "image/image_loading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "records/bios_image.h"
#include "image/marker_scan.h"
#include "platform/device/driver_address.h"
#include "support/fake_page_context.h"

namespace zentrel {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRomSize = 0x10000;
// The buffer is sized from the ROM, not from the file, so this is also the most a load can take
// in.
constexpr uint32_t kCapacity = kRomSize + kImageBufferSlack;
constexpr unsigned kFailureStyle = platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST;

// Ten bytes: two halves of four and the line end. The offsets expected in Cases() count on that
// length.
std::string MarkerLine() { return std::string(kMarkerFirstHalf) + kMarkerSecondHalf + "\r\n"; }

// An option string with the given positions on ('1') and the rest off.
std::string Options(std::initializer_list<int> on, const char* modelId = "000") {
  // Positions 0 to 30 are switches and 31 to 33 hold the model ID, which overwrites any switch set
  // there. The result stays 34 long only while modelId has exactly three characters.
  std::string options(34, '0');
  for (int position : on) options[static_cast<size_t>(position)] = '1';
  options.replace(31, 3, modelId);
  return options;
}

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the options below, or it would wipe them.
    ResetRunState();
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/zentrel-load-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
    fs::create_directories(dir_ / "state");
    ::setenv("ZENTREL_SYSTEM_ROOT", (dir_ / "state").c_str(), 1);
    // Fixes the buffer's capacity at kCapacity for the loads that follow.
    RomInfo.size = kRomSize;
    // File names are appended to programDir as they are, so the slash at the end is needed.
    RunOptions.programDir = dir_.string() + "/";
    std::strcpy(RunOptions.exeName, "zentrel-update");
    // Lets the load take its path from RunOptions; with 0 it asks the file name dialog instead.
    RunOptions.autoFlash = 1;
  }
  void TearDown() override {
    // Some tests arrive with a buffer that was never allocated or is already freed, so this call
    // relies on an empty slot being accepted.
    FreeImageBuffer(page_.imageBuffer);
    fs::remove_all(dir_);
  }

  void WriteProgram(const std::string& bytes, const char* name = "zentrel-update") {
    // The temporary stream truncates an existing file and closes at the end of the statement, so
    // the bytes are on disk before the load starts.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string Loaded() const {
    // Built from pointer and length, so zero bytes in an image don't end the string early.
    return std::string(reinterpret_cast<const char*>(ImageRecord.data), ImageRecord.size);
  }
  // Loads the program's file as a file the user named (/F:): the seed's rule takes a
  // file without a marker whole.
  static void NameTheProgramFile() {
    std::strcpy(RunOptions.fileName, "zentrel-update");
    RunOptions.fileNameGiven = 1;
    RunOptions.fileNameRelative = 1;
  }
  // Meaningful only after a successful load, when both pointers lie in the same buffer. The file
  // is read to the buffer's start, so this equals the offset in the file.
  size_t LoadedOffset() const { return static_cast<size_t>(ImageRecord.data - page_.imageBuffer.start); }

  fs::path dir_;
  fakes::FakePageContext page_;
  fakes::RecordingMessageBoxes boxes_;
};

// One file's contents with the image position, size and options that loading it must produce.
struct LoadCase {
  const char* name;
  std::string file;
  size_t imageOffset;  // in the file
  size_t imageSize;
  // The options the file's headers leave behind.
  int32_t keepDmiData;
  int32_t verifySize;
  int32_t showLogo;
  int32_t enableIniModelId;
  const char* iniModelId;
};

// LoadTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class LoadCases : public LoadTest, public ::testing::WithParamInterface<LoadCase> {};

std::vector<LoadCase> Cases() {
  // The literal is split after \x7f because E is a hex digit and would otherwise be read as part
  // of the escape.
  const std::string program = std::string("\x7f" "ELF", 4) + std::string(60, '\x01');  // 64 bytes
  const std::string image = "T!F0-new-image-bytes";                                    // 20 bytes
  const std::string first = Options({0, 23, 30}, "ABC");
  // Switches on position 20 alone, which shows up as verifySize. The switches of the first string
  // must then read 0 again, while its model ID survives the "000" given here.
  const std::string second = Options({20});
  return {
      {"PlainFileTakenWhole", program + image, 0, 84, 0, 0, 0, 0, ""},
      {"OneBlock", program + MarkerLine() + "Z!SH" + first + image, 64 + 48, 20, 1, 0, 1, 1, "ABC"},
      {"MarkerWithoutHeader", program + std::string(kMarkerFirstHalf) + kMarkerSecondHalf + "??" + image, 74, 20,
       0, 0, 0, 0, ""},
      // Both headers are applied, the earlier first: the model ID of the first stays,
      // the rest is the second's.
      {"TwoBlocksTheLaterWins", program + MarkerLine() + "Z!SH" + first + "old" + MarkerLine() + "Z!SH" + second + image,
       64 + 48 + 3 + 48, 20, 0, 1, 0, 0, "ABC"},
      {"HalfMarkerHidesAWholeOne", program + kMarkerFirstHalf + MarkerLine() + "Z!SH" + first + image, 0,
       64 + 4 + 48 + 20, 0, 0, 0, 0, ""},
      {"EmptyFile", "", 0, 0, 0, 0, 0, 0, ""},
      {"HeaderCutShort", program + MarkerLine() + "Z!SH" + first.substr(0, 20), 64 + 10 + 24, 0, 0, 0, 0, 0, ""},
      {"MarkerLineCutShort", program + kMarkerFirstHalf + kMarkerSecondHalf + "\r", 64 + 9, 0, 0, 0, 0, 0, ""},
  };
}

TEST_P(LoadCases, DescribesTheImageAndReports) {
  const LoadCase& c = GetParam();
  WriteProgram(c.file);
  // A file without a whole marker is an image only when the user named it.
  if (c.file.find(MarkerLine().substr(0, 8)) == std::string::npos ||
      std::string(c.name) == "HalfMarkerHidesAWholeOne") {
    // The search leaves out the line end, so a marker with a damaged line end still counts as
    // whole. The half marker case does contain the eight bytes, yet the loader doesn't find them,
    // so it is picked out by name.
    NameTheProgramFile();
  }
  LoadBiosImage(page_);

  EXPECT_EQ(ExitCode, 0);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(LoadedOffset(), c.imageOffset);
  EXPECT_EQ(ImageRecord.size, c.imageSize);
  // An empty image may start exactly at the end of the file; substr accepts that offset and gives
  // an empty string.
  EXPECT_EQ(Loaded(), c.file.substr(c.imageOffset, c.imageSize));
  EXPECT_EQ(RunOptions.keepDmiData, c.keepDmiData);
  EXPECT_EQ(RunOptions.verifySize, c.verifySize);
  EXPECT_EQ(RunOptions.showLogo, c.showLogo);
  EXPECT_EQ(RunOptions.enableIniModelId, c.enableIniModelId);
  EXPECT_STREQ(RunOptions.iniModelId, c.iniModelId);

  EXPECT_EQ(RunOptions.imageLoaded, 1);
  EXPECT_EQ(page_.statusList.lines, (std::vector<std::string>{"Loading BIOS binary file OK !!!"}));
  EXPECT_EQ(page_.statusList.selection, 0);
  // Parsed and summed.
  uint32_t sum = 0;
  for (unsigned char b : Loaded()) sum += b;
  // The sum covers the image alone, not the program bytes or headers before it, and is kept to its
  // low 16 bits.
  EXPECT_EQ(ImageRecord.checksum, sum & 0xFFFF);
  // One message goes out on success; the failing loads below must post none.
  EXPECT_EQ(page_.posted, (std::vector<fakes::PostedMessage>{{0x465, 0, 0}}));
  EXPECT_FALSE(page_.newBiosList.lines.empty());
  EXPECT_EQ(page_.fileNameDialog.timesShown, 0);
}

// The name becomes part of the gtest test name, so it has to be unique in the suite and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Files, LoadCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's own file without a whole marker is the updater alone: no image, by mode.
TEST_F(LoadTest, TheOwnFileWithoutABlockCarriesNoImage) {
  struct Case {
    const char* name;
    int silent;
    std::string file;
    size_t boxes;
    size_t lines;
  };
  // Image bytes follow the program, but without a marker in front they must not be taken for an
  // image.
  const std::string program = std::string("\x7f" "ELF", 4) + std::string(60, '\x01') + "T!F0-image";
  for (const Case& c : {Case{"shown", 0, program, 1, 1}, Case{"silent", 1, program, 0, 0},
                        Case{"half marker", 0, program + kMarkerFirstHalf, 1, 1}, Case{"empty", 0, "", 1, 1}}) {
    // SetUp ran only once for the whole loop, so each case resets the state and repeats the
    // options that the reset clears.
    ResetRunState();
    RomInfo.size = kRomSize;
    RunOptions.programDir = dir_.string() + "/";
    std::strcpy(RunOptions.exeName, "zentrel-update");
    RunOptions.autoFlash = 1;
    RunOptions.silent = c.silent;
    // The fakes keep what earlier cases recorded; without clearing them the counts below would add
    // up.
    boxes_.boxes.clear();
    page_.statusList.lines.clear();
    WriteProgram(c.file);
    LoadBiosImage(page_);
    // The same code as for a failed read; the box text tells the two apart.
    EXPECT_EQ(ExitCode, 10) << c.name;
    EXPECT_EQ(ImageRecord.size, 0u) << c.name;
    EXPECT_EQ(RunOptions.imageLoaded, 0) << c.name;
    ASSERT_EQ(boxes_.boxes.size(), c.boxes) << c.name;
    if (c.boxes) {
      EXPECT_EQ(boxes_.boxes[0].text, "This program carries no BIOS image") << c.name;
    }
    EXPECT_EQ(page_.statusList.lines.size(), c.lines) << c.name;
    EXPECT_TRUE(page_.posted.empty()) << c.name;
  }
}

TEST_F(LoadTest, BufferIsAllocatedOnceZeroFilledAndLentToTheDriver) {
  NameTheProgramFile();
  WriteProgram("first load");
  LoadBiosImage(page_);
  // A copy, so the first address can still be compared after the slot changes.
  const ImageBufferSlot slot = page_.imageBuffer;
  ASSERT_NE(slot.start, nullptr);
  EXPECT_EQ(slot.capacity, kCapacity);
  EXPECT_NE(platform::DriverAddressOf(slot.start), 0u);
  // The whole capacity must resolve through the driver address, not just the bytes the file
  // filled.
  EXPECT_NE(platform::ResolveDriverAddress(platform::DriverAddressOf(slot.start), kCapacity), nullptr);
  // "first load" is 10 bytes, so everything from index 10 on must still be zero.
  EXPECT_TRUE(std::all_of(slot.start + 10, slot.start + kCapacity, [](uint8_t b) { return b == 0; }));

  WriteProgram("second");
  LoadBiosImage(page_);
  EXPECT_EQ(page_.imageBuffer.start, slot.start);
  EXPECT_EQ(ImageRecord.data, slot.start);
  // Shorter than the first file, so a size left from the first load would show up as extra bytes.
  EXPECT_EQ(Loaded(), "second");

  FreeImageBuffer(page_.imageBuffer);
  EXPECT_EQ(page_.imageBuffer.start, nullptr);
  EXPECT_EQ(ImageRecord.data, nullptr);
  EXPECT_EQ(ImageRecord.size, 0u);
  // The memory is gone by now; the old address serves only as a lookup value and gives 0.
  EXPECT_EQ(platform::DriverAddressOf(slot.start), 0u);
}

TEST_F(LoadTest, ReadsNoMoreThanTheCapacity) {
  std::string big(kCapacity + 1000, 'x');
  // Marks the first bytes beyond the capacity, so reading too far would bring in something other
  // than 'x'. A file that is too long is cut without an error.
  big.replace(kCapacity, 4, "tail");
  NameTheProgramFile();
  WriteProgram(big);
  LoadBiosImage(page_);
  EXPECT_EQ(ImageRecord.size, kCapacity);
  EXPECT_EQ(Loaded(), big.substr(0, kCapacity));
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Failures: the codes, the boxes and lines by mode, and the record left as it was.
struct FailureCase {
  const char* name;
  int silent;
  int remote;
  // Silent runs suppress both box and line; remote runs suppress only the box.
  bool box;
  bool line;
};

class OpenFailure : public LoadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFailure, SetsNineAndReportsByMode) {
  const FailureCase& c = GetParam();
  RunOptions.silent = c.silent;
  RunOptions.remote = c.remote;
  // A recognisable earlier record, so a change to either its pointer or its size can be seen.
  uint8_t earlier[4] = {};
  ImageRecord.data = earlier;
  ImageRecord.size = 4;
  LoadBiosImage(page_);  // no file there
  EXPECT_EQ(ExitCode, 9);
  if (c.box) {
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    // The number is the system's error code in hex; 2 means that the file doesn't exist.
    EXPECT_EQ(boxes_.boxes[0].text, "Could not open file. (0x2)");
    EXPECT_EQ(boxes_.boxes[0].caption, "Zentrel error");
    EXPECT_EQ(boxes_.boxes[0].style, kFailureStyle);
    EXPECT_EQ(boxes_.boxes[0].owner, page_.owner);
  } else {
    EXPECT_TRUE(boxes_.boxes.empty());
  }
  EXPECT_EQ(page_.statusList.lines, c.line ? std::vector<std::string>{"Could not open file"} : std::vector<std::string>{});
  EXPECT_EQ(RunOptions.imageLoaded, 0);
  EXPECT_EQ(ImageRecord.data, earlier);
  EXPECT_EQ(ImageRecord.size, 4u);
  EXPECT_TRUE(page_.posted.empty());
  EXPECT_TRUE(page_.newBiosList.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenFailure,
                         ::testing::Values(FailureCase{"Interactive", 0, 0, true, true},
                                           FailureCase{"Silent", 1, 0, false, false},
                                           FailureCase{"Remote", 0, 1, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class ReadFailure : public LoadTest, public ::testing::WithParamInterface<FailureCase> {};

// A regular file that opens but does not read (the process's own memory, whose first
// page is never mapped): the size becomes 0, the pointer stays.
TEST_P(ReadFailure, SetsTenAndReportsByMode) {
  const FailureCase& c = GetParam();
  RunOptions.silent = c.silent;
  RunOptions.remote = c.remote;
  // The link takes the program file's name, so WriteProgram must not run first: create_symlink
  // throws when the name exists.
  fs::create_symlink("/proc/self/mem", dir_ / "zentrel-update");
  uint8_t earlier[4] = {};
  ImageRecord.data = earlier;
  ImageRecord.size = 4;
  LoadBiosImage(page_);
  EXPECT_EQ(ExitCode, 10);
  if (c.box) {
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].text, "Read File Error !");
    EXPECT_EQ(boxes_.boxes[0].caption, "Zentrel Error");
    EXPECT_EQ(boxes_.boxes[0].style, kFailureStyle);
  } else {
    EXPECT_TRUE(boxes_.boxes.empty());
  }
  EXPECT_EQ(page_.statusList.lines, c.line ? std::vector<std::string>{"Read File Error !!"} : std::vector<std::string>{});
  EXPECT_EQ(RunOptions.imageLoaded, 0);
  EXPECT_EQ(ImageRecord.data, earlier);
  // Unlike a failed open, which leaves the 4 in place, a failed read has already given up the
  // earlier image.
  EXPECT_EQ(ImageRecord.size, 0u);
  EXPECT_TRUE(page_.posted.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadFailure,
                         ::testing::Values(FailureCase{"Interactive", 0, 0, true, true},
                                           FailureCase{"Silent", 1, 0, false, false},
                                           FailureCase{"Remote", 0, 1, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing downloads the configured file: nothing is read, and the load fails as an
// unreadable file, even with a good program file in place.
TEST_F(LoadTest, DownloadFileSetFailsWithoutReading) {
  RunOptions.ftpFileSet = 1;
  // With automatic loading off the dialog would normally appear; that it doesn't shows the
  // download setting is looked at first.
  RunOptions.autoFlash = 0;
  WriteProgram("a perfectly good image");
  ImageRecord.size = 99;
  LoadBiosImage(page_);
  EXPECT_EQ(ExitCode, 10);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Read File Error !");
  EXPECT_EQ(page_.statusList.lines, std::vector<std::string>{"Read File Error !!"});
  EXPECT_EQ(ImageRecord.size, 0u);
  EXPECT_EQ(RunOptions.imageLoaded, 0);
  EXPECT_EQ(page_.fileNameDialog.timesShown, 0);
  // The buffer is allocated before the load fails, and its zero first byte shows that the file's
  // 'a' never reached it.
  ASSERT_NE(page_.imageBuffer.start, nullptr);
  EXPECT_EQ(page_.imageBuffer.start[0], 0);
}

TEST_F(LoadTest, BufferThatCannotBeHadTouchesNoRecord) {
  // In 32 bits the sum would wrap to 0x1FFFFF and ask for a small buffer that could well be had;
  // the null slot below rules that out.
  RomInfo.size = 0xFFFFFFFFu;  // no buffer of that size plus 2 MiB can exist
  WriteProgram("image");
  uint8_t earlier[4] = {};
  ImageRecord.data = earlier;
  ImageRecord.size = 4;
  LoadBiosImage(page_);
  EXPECT_EQ(ExitCode, 10);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Read File Error !");
  EXPECT_EQ(page_.statusList.lines, std::vector<std::string>{"Read File Error !!"});
  EXPECT_EQ(page_.imageBuffer.start, nullptr);
  EXPECT_EQ(ImageRecord.data, earlier);
  // Allocation comes before the record is touched, so the size stays 4 here, where a failed read
  // sets it to 0.
  EXPECT_EQ(ImageRecord.size, 4u);
  EXPECT_EQ(RunOptions.imageLoaded, 0);
}

TEST_F(LoadTest, NothingHappensWhileProgramming) {
  RunOptions.programmingActive = 1;
  // Makes a dialog the next thing to happen if the programming check were passed.
  RunOptions.autoFlash = 0;
  WriteProgram("image");
  LoadBiosImage(page_);
  EXPECT_EQ(page_.imageBuffer.start, nullptr);
  EXPECT_EQ(page_.fileNameDialog.timesShown, 0);
  EXPECT_EQ(ImageRecord.data, nullptr);
  EXPECT_EQ(RunOptions.imageLoaded, 0);
  EXPECT_TRUE(page_.statusList.lines.empty());
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(LoadTest, SilentLoadParsesButShowsAndPostsNothing) {
  RunOptions.silent = 1;
  NameTheProgramFile();
  WriteProgram("abc");
  LoadBiosImage(page_);
  EXPECT_EQ(Loaded(), "abc");
  // 97 + 98 + 99 = 294, well inside 16 bits, so no mask is needed.
  EXPECT_EQ(ImageRecord.checksum, static_cast<uint32_t>('a' + 'b' + 'c'));
  EXPECT_EQ(RunOptions.imageLoaded, 1);
  EXPECT_TRUE(page_.statusList.lines.empty());
  EXPECT_TRUE(page_.posted.empty());
  EXPECT_TRUE(page_.newBiosList.lines.empty());
}

TEST_F(LoadTest, WithoutAutoFlashTheDialogNamesTheFile) {
  RunOptions.autoFlash = 0;
  // There is no marker and no /F: name here: a file picked in the dialog is also taken whole.
  WriteProgram("from the dialog", "chosen.bin");
  page_.fileNameDialog.chosenFileName = (dir_ / "chosen.bin").string();
  LoadBiosImage(page_);
  EXPECT_EQ(page_.fileNameDialog.timesShown, 1);
  EXPECT_EQ(Loaded(), "from the dialog");
}

TEST_F(LoadTest, CancelledDialogLeavesNoTrace) {
  RunOptions.autoFlash = 0;
  WriteProgram("never read", "chosen.bin");
  // A readable file is named although the dialog is cancelled, so a load that ignored the cancel
  // would succeed and be noticed.
  page_.fileNameDialog.chosenFileName = (dir_ / "chosen.bin").string();
  page_.fileNameDialog.cancelled = true;
  LoadBiosImage(page_);
  EXPECT_EQ(page_.fileNameDialog.timesShown, 1);
  EXPECT_EQ(ImageRecord.data, nullptr);
  EXPECT_EQ(RunOptions.imageLoaded, 0);
  EXPECT_EQ(ExitCode, 0);
  EXPECT_TRUE(page_.statusList.lines.empty());
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(page_.posted.empty());
}

// The file of an automatic load: the /F: name instead of the program's own file.
struct PathCase {
  const char* name;
  const char* fileName;
  int fileNameGiven;
  int fileNameRelative;
  const char* expected;  // "@" stands for programDir
};

class AutomaticPath : public ::testing::TestWithParam<PathCase> {};

// Only the string is composed; no file has to exist, so the temporary folder of LoadTest isn't
// needed.
TEST_P(AutomaticPath, NamesTheFile) {
  ResetRunState();
  const PathCase& c = GetParam();
  RunOptions.programDir = "/opt/zentrel/";
  std::strcpy(RunOptions.exeName, "zentrel");
  std::strcpy(RunOptions.fileName, c.fileName);
  RunOptions.fileNameGiven = c.fileNameGiven;
  RunOptions.fileNameRelative = c.fileNameRelative;
  std::string expected = c.expected;
  // "@BIOS.bin" becomes "/opt/zentrel/BIOS.bin".
  if (expected[0] == '@') expected = RunOptions.programDir + expected.substr(1);
  EXPECT_EQ(AutomaticImagePath(), expected);
}

// A name counts only when fileNameGiven is set. Backslashes turn into slashes, and programDir is
// put in front only of a relative name with fileNameRelative set: "images\new.bin" without the
// flag stays relative to the current folder, and an absolute path is left alone even with it.
INSTANTIATE_TEST_SUITE_P(
    Names, AutomaticPath,
    ::testing::Values(PathCase{"OwnFile", "", 0, 1, "@zentrel"},
                      PathCase{"NameBesideTheProgram", "BIOS.bin", 1, 1, "@BIOS.bin"},
                      PathCase{"BackslashesSeparateFolders", "\\srv\\bios\\new.bin", 1, 0, "/srv/bios/new.bin"},
                      PathCase{"RelativeFolderWithBackslash", "images\\new.bin", 1, 0, "images/new.bin"},
                      PathCase{"AbsolutePathAsItIs", "/srv/new.bin", 1, 1, "/srv/new.bin"},
                      PathCase{"StoredButNotGiven", "BIOS.bin", 0, 1, "@zentrel"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadTest, NameGivenOnTheCommandLineIsLoaded) {
  WriteProgram("the program's own block");
  // Both files exist, so the loaded text shows which of the two was chosen.
  WriteProgram("named image", "BIOS.bin");
  std::strcpy(RunOptions.fileName, "BIOS.bin");
  RunOptions.fileNameGiven = 1;
  RunOptions.fileNameRelative = 1;
  LoadBiosImage(page_);
  EXPECT_EQ(Loaded(), "named image");
}

}  // namespace
}  // namespace zentrel
