#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using zentrel::testing::ReadTextFile;
using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  TempFolder folder_{"zentrel-atomic"};
};

TEST_F(AtomicFileTest, CreatesAndReplacesLeavingOnlyTheTarget) {
  // Whether flushed to the disk or not, a replacement is whole and leaves nothing else.
  for (const Durability durability : {Durability::PowerLoss, Durability::ProcessCrash}) {
    SCOPED_TRACE(durability == Durability::PowerLoss ? "power loss" : "process crash");
    const std::string path = folder_ / "setting.ini";
    ASSERT_TRUE(WriteFileAtomically(path, "first", durability));
    EXPECT_EQ(ReadTextFile(path), "first");
    const std::string binary("a\0b\r\n\xff", 6);
    ASSERT_TRUE(WriteFileAtomically(path, binary, durability));
    EXPECT_EQ(ReadTextFile(path), binary);
    ASSERT_TRUE(WriteFileAtomically(path, "", durability));
    EXPECT_EQ(ReadTextFile(path), "");
    EXPECT_EQ(FolderEntries(folder_.path()), std::vector<std::string>{"setting.ini"});
  }
}

TEST_F(AtomicFileTest, ReplacementKeepsThePermissionBits) {
  const std::string path = folder_ / "private.ini";
  ASSERT_TRUE(WriteTextFile(path, "old"));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomically(path, "new"));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(AtomicFileTest, RefusedTargetsLeaveEverythingAsItWas) {
  ASSERT_TRUE(std::filesystem::create_directory(folder_ / "folder"));
  ASSERT_TRUE(WriteTextFile(folder_ / "folder/inside", "kept"));
  struct Case {
    std::string path;
    const char* why;
  };
  const std::vector<Case> cases = {
      {folder_ / "missing/setting.ini", "folder does not exist"},
      {folder_ / "folder", "target is a folder"},
      {folder_ / "folder/", "path names a folder"},
      {"", "empty path"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(WriteFileAtomically(c.path, "bytes")) << c.why;
  }
  EXPECT_EQ(ReadTextFile(folder_ / "folder/inside"), "kept");
  EXPECT_EQ(FolderEntries(folder_ / "folder"), std::vector<std::string>{"inside"});
  EXPECT_EQ(FolderEntries(folder_.path()), std::vector<std::string>{"folder"});
}

// A write that fails half-way (the file size limit is hit) must keep the old file and
// leave no temporary file behind. Runs in a child so the limit stays there.
TEST_F(AtomicFileTest, FailedWriteKeepsTheOldFile) {
  const std::string path = folder_ / "rom.bin";
  ASSERT_TRUE(WriteTextFile(path, "old contents"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = WriteFileAtomically(path, std::string(1 << 20, 'x'));
    ::_exit(written ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was reported as done";
  EXPECT_EQ(ReadTextFile(path), "old contents");
  EXPECT_EQ(FolderEntries(folder_.path()), std::vector<std::string>{"rom.bin"});
}

TEST_F(AtomicFileTest, ReadWholeFileTellsMissingFromUnreadable) {
  ASSERT_TRUE(WriteTextFile(folder_ / "small", "12345"));
  ASSERT_TRUE(std::filesystem::create_directory(folder_ / "dir"));
  std::string bytes = "stale";
  EXPECT_EQ(ReadWholeFile(folder_ / "small", &bytes), ReadResult::Ok);
  EXPECT_EQ(bytes, "12345");
  EXPECT_EQ(ReadWholeFile(folder_ / "absent", &bytes), ReadResult::Missing);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(ReadWholeFile(folder_ / "small/below", &bytes), ReadResult::Missing);
  EXPECT_EQ(ReadWholeFile(folder_ / "dir", &bytes), ReadResult::Failed);
  EXPECT_EQ(ReadWholeFile(folder_ / "small", &bytes, 4), ReadResult::Failed);
  EXPECT_EQ(ReadWholeFile(folder_ / "small", &bytes, 5), ReadResult::Ok);
  EXPECT_EQ(ReadWholeFile("/dev/zero", &bytes), ReadResult::Failed);
}

// A range is read whole from inside the file or not at all; the size comes back
// whenever the file opens, and a link at the name is not followed.
TEST_F(AtomicFileTest, ReadFileRangeReadsOnlyWholeRangesInsideTheFile) {
  ASSERT_TRUE(WriteTextFile(folder_ / "rom.bin", "0123456789"));
  ASSERT_EQ(::symlink((folder_ / "rom.bin").c_str(), (folder_ / "link").c_str()), 0);
  struct Case {
    const char* name;
    uint64_t offset;
    size_t length;
    ReadResult result;
    std::string bytes;    // what dest holds afterwards (of its 4 bytes, "...." untouched)
    uint64_t fileSize;
  };
  const std::vector<Case> cases = {
      {"rom.bin", 0, 4, ReadResult::Ok, "0123", 10},
      {"rom.bin", 6, 4, ReadResult::Ok, "6789", 10},
      {"rom.bin", 10, 0, ReadResult::Ok, "....", 10},
      {"rom.bin", 7, 4, ReadResult::Failed, "....", 10},
      {"rom.bin", 11, 0, ReadResult::Failed, "....", 10},
      {"rom.bin", UINT64_MAX, 1, ReadResult::Failed, "....", 10},
      {"absent", 0, 1, ReadResult::Missing, "....", 0},
      {"link", 0, 4, ReadResult::Failed, "....", 0},
  };
  for (const Case& c : cases) {
    char dest[4] = {'.', '.', '.', '.'};
    uint64_t size = 99;
    EXPECT_EQ(ReadFileRange(folder_ / c.name, c.offset, reinterpret_cast<uint8_t*>(dest), c.length, &size),
              c.result)
        << c.name << " at " << c.offset;
    EXPECT_EQ(std::string(dest, 4), c.bytes) << c.name << " at " << c.offset;
    EXPECT_EQ(size, c.fileSize) << c.name << " at " << c.offset;
  }
}

}  // namespace
}  // namespace zentrel::platform
