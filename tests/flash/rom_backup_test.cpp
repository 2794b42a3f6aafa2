// Saving the ROM copy to a file: exact contents, replacement of an earlier file, and
// failures that leave an earlier file whole.
#include "flash/rom_backup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "flash_fixture.h"
#include "records/bios_image.h"
#include "platform/win32api/message_box.h"
#include "support/temp_folder.h"

namespace zentrel::flashtest {
namespace {

namespace fs = std::filesystem;

using zentrel::testing::ReadTextFile;
using zentrel::testing::WriteTextFile;

// Gives each test its own temporary folder and a patterned ROM copy. A test picks the target with
// ChooseName, which the page's fake dialog hands out, calls SaveRomToFile, and then looks at the
// folder, the status list, the boxes and ExitCode.
class RomBackupTest : public FlashFixture {
 protected:
  void SetUp() override {
    FlashFixture::SetUp();
    std::string pattern = ::testing::TempDir() + "zentrel_backup_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the string has to be writable and holds the real
    // folder name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    // mkdtemp makes a folder that only its owner may enter. Others get read and search rights so
    // that the test with an ordinary user's file access can still reach the files inside.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // A ROM whose every byte differs from its neighbour's, so that a shifted or cut copy shows.
    romBytes.resize(kRomSize);
    // Multiplying by 7 alone would repeat every 256 bytes. The added i >> 8 breaks that: byte 0 is
    // 0, and byte 256 is 1792 + 1, which is 1 after the cast, so a copy shifted by 256 shows too.
    for (size_t i = 0; i < romBytes.size(); ++i) romBytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    // RomInfo only points into romBytes, so a test that reallocates the vector must set the
    // pointer again.
    RomInfo.data = romBytes.data();
    RomInfo.size = kRomSize;
  }
  void TearDown() override {
    std::error_code ignored;
    // A test that stopped early may have left the folder without write permission. The folder
    // comes first, since its entries can be listed and removed only once it is accessible. Errors
    // go into a code that is not looked at, so cleaning up does not throw.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(folder, ignored);
    FlashFixture::TearDown();
  }
  void ChooseName(const std::string& name) { page.fileNameDialog.chosenFileName = name; }
  // Built from the byte range, so zero bytes in the ROM do not end the text early.
  std::string RomAsText() const { return std::string(romBytes.begin(), romBytes.end()); }
  bool FolderHoldsOnly(const std::vector<std::string>& names) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
    // Directory order is not defined, so both lists are sorted before they are compared.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    return found == expected;
  }

  fs::path folder;
  std::vector<uint8_t> romBytes;
};

TEST_F(RomBackupTest, WritesExactlyTheRomBytes) {
  ChooseName(folder / "rom.bin");
  SaveRomToFile(page);
  EXPECT_EQ(ReadTextFile(folder / "rom.bin"), RomAsText());
  EXPECT_EQ(fs::file_size(folder / "rom.bin"), kRomSize);
  EXPECT_EQ(page.statusList.lines, std::vector<std::string>{"Save BIOS file OK !!!"});
  EXPECT_EQ(page.statusList.selection, 0);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(page.fileNameDialog.timesShown, 1);
  EXPECT_EQ(page.updates, 1);
  EXPECT_TRUE(FolderHoldsOnly({"rom.bin"})) << "no temporary file is left behind";
}

TEST_F(RomBackupTest, OneMebibyteRomGivesAFileOfExactlyThatSize) {
  romBytes.assign(0x100000, 0xA5);
  // The larger assign may have moved the storage, which would leave the pointer from SetUp
  // dangling.
  RomInfo.data = romBytes.data();
  RomInfo.size = 0x100000;
  ChooseName(folder / "big.bin");
  SaveRomToFile(page);
  EXPECT_EQ(fs::file_size(folder / "big.bin"), 1048576u);
}

TEST_F(RomBackupTest, ReplacesAnExistingLongerFile) {
  // Twice the ROM size, so that writing over the old file without shortening it would leave x
  // characters at the end.
  WriteTextFile(folder / "rom.bin", std::string(kRomSize * 2, 'x'));
  ChooseName(folder / "rom.bin");
  SaveRomToFile(page);
  EXPECT_EQ(ReadTextFile(folder / "rom.bin"), RomAsText());
}

struct QuietCase {
  Mode mode;
  bool box;
};

class RomBackupEmptyNameTest : public RomBackupTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(RomBackupEmptyNameTest, FailsAsAFileThatCannotBeCreated) {
  ApplyMode(GetParam().mode);
  // An accepted dialog with an empty name is not a cancelled one: it ends with exit code 9 and a
  // status line, as a failed open does.
  ChooseName("");
  SaveRomToFile(page);
  EXPECT_EQ(ExitCode, 9);
  if (GetParam().box) {
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Could not open file.");
    EXPECT_EQ(boxes.boxes[0].caption, "Zentrel Error");
    EXPECT_EQ(boxes.boxes[0].style, platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST);
    EXPECT_EQ(boxes.boxes[0].owner, page.owner);
  } else {
    EXPECT_TRUE(boxes.boxes.empty());
  }
  // The line is added in every mode.
  EXPECT_EQ(page.statusList.lines, std::vector<std::string>{"Could not open file"});
}

INSTANTIATE_TEST_SUITE_P(Modes, RomBackupEmptyNameTest,
                         ::testing::Values(QuietCase{Mode::Interactive, true}, QuietCase{Mode::Silent, false},
                                           QuietCase{Mode::Remote, false}),
                         [](const auto& info) { return std::string(ModeName(info.param.mode)); });

TEST_F(RomBackupTest, CancelledDialogDoesNothing) {
  page.fileNameDialog.cancelled = true;
  // A usable name is set in spite of the cancel, so a save that ignored the cancel would leave a
  // file behind.
  ChooseName(folder / "rom.bin");
  // Any value other than 0 would do; it shows that a cancel neither sets nor clears the code.
  ExitCode = 3;
  SaveRomToFile(page);
  EXPECT_FALSE(fs::exists(folder / "rom.bin"));
  EXPECT_TRUE(page.statusList.lines.empty());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(ExitCode, 3);
  EXPECT_EQ(page.updates, 0);
}

TEST_F(RomBackupTest, WithoutARomCopyNothingVisibleHappens) {
  RomInfo.data = nullptr;
  ChooseName(folder / "rom.bin");
  SaveRomToFile(page);
  EXPECT_FALSE(fs::exists(folder / "rom.bin"));
  EXPECT_TRUE(page.statusList.lines.empty());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(ExitCode, 0);
}

// File access as an ordinary user for this thread, so that permission bits bind also
// when the tests run as root.
class ScopedUnprivilegedFiles {
 public:
  // setfsuid returns the previous id, which is kept for the destructor. For root, changing it also
  // drops the right to bypass permission bits on files. A run that is not root needs no change,
  // and -1 marks that there is nothing to restore.
  ScopedUnprivilegedFiles() : previous_(::geteuid() == 0 ? ::setfsuid(65534) : -1) {}
  ~ScopedUnprivilegedFiles() {
    if (previous_ >= 0) ::setfsuid(static_cast<uid_t>(previous_));
  }

 private:
  int previous_;
};

// Writes past `limit` bytes of any file fail as on a full disk.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // code under test can handle.
    previousSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = previous_;
    // Only the soft limit is lowered, because raising a lowered hard limit again would need
    // privileges.
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousSignal_);
  }

 private:
  rlimit previous_{};
  sighandler_t previousSignal_;
};

// A target that cannot be created did not open: "Could not open file." and result 9,
// whatever stands at the name left as it was.
enum class CreateFault { MissingFolder, ReadOnlyFolder, FolderAsTarget };

class RomBackupCreateFailureTest : public RomBackupTest, public ::testing::WithParamInterface<CreateFault> {};

TEST_P(RomBackupCreateFailureTest, ReportsThatTheFileDidNotOpen) {
  const std::string earlier = "an earlier backup that must survive";
  WriteTextFile(folder / "rom.bin", earlier);
  switch (GetParam()) {
    case CreateFault::MissingFolder: ChooseName(folder / "missing" / "rom.bin"); break;
    case CreateFault::ReadOnlyFolder: ChooseName(folder / "rom.bin"); break;
    case CreateFault::FolderAsTarget:
      fs::create_directory(folder / "saved");
      WriteTextFile(folder / "saved" / "inside", "kept");
      ChooseName(folder / "saved");
      break;
  }
  if (GetParam() == CreateFault::ReadOnlyFolder) {
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ScopedUnprivilegedFiles unprivileged;
    SaveRomToFile(page);
  } else {
    SaveRomToFile(page);
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);

  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Could not open file."});
  EXPECT_EQ(page.statusList.lines, std::vector<std::string>{"Could not open file"});
  EXPECT_EQ(ExitCode, 9);
  EXPECT_EQ(ReadTextFile(folder / "rom.bin"), earlier);
  EXPECT_FALSE(fs::exists(folder / "missing"));
  if (GetParam() == CreateFault::FolderAsTarget) { EXPECT_EQ(ReadTextFile(folder / "saved" / "inside"), "kept"); }
}

INSTANTIATE_TEST_SUITE_P(Targets, RomBackupCreateFailureTest,
                         ::testing::Values(CreateFault::MissingFolder, CreateFault::ReadOnlyFolder,
                                           CreateFault::FolderAsTarget),
                         [](const auto& info) {
                           switch (info.param) {
                             case CreateFault::MissingFolder: return "MissingFolder";
                             case CreateFault::ReadOnlyFolder: return "ReadOnlyFolder";
                             case CreateFault::FolderAsTarget: return "FolderAsTarget";
                           }
                           return "";
                         });

// A write that fails after the file was created keeps result and earlier file.
TEST_F(RomBackupTest, AFullDiskReportsTheWriteErrorAndKeepsTheEarlierFileWhole) {
  const std::string earlier = "an earlier backup that must survive";
  WriteTextFile(folder / "rom.bin", earlier);
  ChooseName(folder / "rom.bin");
  ExitCode = 0;
  {
    // A quarter of the ROM size lets the file be created and partly written before a write fails.
    // The limit ends with the block, so the checks below run without it.
    ScopedFileSizeLimit limit(kRomSize / 4);
    SaveRomToFile(page);
  }

  // The old content survives because the failed copy did not go directly into the target.
  EXPECT_EQ(ReadTextFile(folder / "rom.bin"), earlier);
  EXPECT_TRUE(FolderHoldsOnly({"rom.bin"})) << "the partial copy is removed";
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Write File Error !"});
  EXPECT_EQ(boxes.boxes[0].caption, "Zentrel Error");
  EXPECT_EQ(page.statusList.lines, std::vector<std::string>{"Write File Error !!"});
  EXPECT_EQ(ExitCode, 0) << "a failed write keeps ExitCode";
}

TEST_F(RomBackupTest, TargetThatIsAFolderIsLeftAlone) {
  fs::create_directory(folder / "rom.bin");
  WriteTextFile(folder / "rom.bin" / "inside", "kept");
  ChooseName(folder / "rom.bin");
  // Unlike the FolderAsTarget case above, this run is remote: the box is held back, but the status
  // line still appears.
  RunOptions.remote = 1;
  SaveRomToFile(page);
  EXPECT_TRUE(fs::is_directory(folder / "rom.bin"));
  EXPECT_EQ(ReadTextFile(folder / "rom.bin" / "inside"), "kept");
  EXPECT_TRUE(boxes.boxes.empty()) << "no box in a remote run";
  EXPECT_EQ(page.statusList.lines, std::vector<std::string>{"Could not open file"});
}

// The save reads only the copy taken at start-up: it runs while the programming
// request is out, and writes that copy whole.
TEST_F(RomBackupTest, SavesTheStartUpCopyWhileProgrammingRuns) {
  // Only the flag is set and no request is running, so this shows that the save does not refuse or
  // wait because of it.
  RunOptions.programmingActive = 1;
  ChooseName(folder / "rom.bin");
  SaveRomToFile(page);
  RunOptions.programmingActive = 0;
  EXPECT_EQ(ReadTextFile(folder / "rom.bin"), RomAsText());
  EXPECT_EQ(page.statusList.lines, std::vector<std::string>{"Save BIOS file OK !!!"});
}

}  // namespace
}  // namespace zentrel::flashtest
