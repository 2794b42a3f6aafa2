#include "platform/files/unchanged_file_cache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

// Sets both file times a few seconds back, as for a file written before the run began.
void Age(const std::string& path, int seconds) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The change time cannot be set back; a file it makes recent is only kept once the
// coarse clock has moved past it.
void WaitForTheNextTick() { ::usleep(20000); }

// A file written and last changed before the run's reads begin, as setting.ini is.
void WriteSettledFile(const std::string& path, const std::string& text) {
  ASSERT_TRUE(WriteTextFile(path, text));
  Age(path, 10);
  WaitForTheNextTick();
}

std::string Read(const std::string& path) {
  std::string bytes;
  EXPECT_EQ(ReadWholeFileUnlessUnchanged(path, &bytes), ReadResult::Ok) << path;
  return bytes;
}

TEST(UnchangedFileCacheTest, AnUnchangedFileIsReadOnce) {
  TempFolder folder("zentrel-kept");
  const std::string path = folder / "setting.ini";
  WriteSettledFile(path, "[GUI]\nSHOWLOGO=1\n");
  const size_t readsBefore = FileReadsForTesting();
  for (int i = 0; i < 30; ++i) EXPECT_EQ(Read(path), "[GUI]\nSHOWLOGO=1\n");
  EXPECT_EQ(FileReadsForTesting() - readsBefore, 1u);
}

// machine.ini is read whole with its own limit and key by key with the default one.
TEST(UnchangedFileCacheTest, ReadersWithOtherLimitsShareTheKeptBytesTheyFit) {
  TempFolder folder("zentrel-kept");
  const std::string path = folder / "machine.ini";
  WriteSettledFile(path, "[FAULTS]\nSERVICE_START_MS=0\n");
  const size_t readsBefore = FileReadsForTesting();
  std::string bytes;
  for (const size_t limit : {size_t{4096}, kDefaultReadLimit, size_t{64}}) {
    EXPECT_EQ(ReadWholeFileUnlessUnchanged(path, &bytes, limit), ReadResult::Ok) << limit;
    EXPECT_EQ(bytes, "[FAULTS]\nSERVICE_START_MS=0\n");
  }
  EXPECT_EQ(FileReadsForTesting() - readsBefore, 1u);
  // A limit the file does not fit is refused as a plain read refuses it.
  EXPECT_EQ(ReadWholeFileUnlessUnchanged(path, &bytes, 8), ReadResult::Failed);
}

TEST(UnchangedFileCacheTest, EveryChangeIsReadAgain) {
  struct Change {
    const char* name;
    std::function<void(const std::string& path, const std::string& folder)> make;
    std::string expected;
  };
  const Change changes[] = {
      {"replaced by a rename",
       [](const std::string& path, const std::string& folder) {
         ASSERT_TRUE(WriteTextFile(folder + "/new", "[GUI]\nSHOWLOGO=0\n"));
         ASSERT_EQ(std::rename((folder + "/new").c_str(), path.c_str()), 0);
       },
       "[GUI]\nSHOWLOGO=0\n"},
      // The kept file is told from its own status, not by its name: these leave it as
      // it was, its name now another file's.
      {"renamed away, another put at its name, times set back",
       [](const std::string& path, const std::string& folder) {
         ASSERT_EQ(std::rename(path.c_str(), (folder + "/old").c_str()), 0);
         ASSERT_TRUE(WriteTextFile(path, "[GUI]\nSHOWLOGO=3\n"));
         Age(path, 10);
       },
       "[GUI]\nSHOWLOGO=3\n"},
      {"given a second name, then removed under the first",
       [](const std::string& path, const std::string& folder) {
         ASSERT_EQ(::link(path.c_str(), (folder + "/other").c_str()), 0);
         ASSERT_EQ(::unlink(path.c_str()), 0);
         ASSERT_TRUE(WriteTextFile(path, "[GUI]\nSHOWLOGO=4\n"));
         Age(path, 10);
       },
       "[GUI]\nSHOWLOGO=4\n"},
      {"rewritten in place, same size, times set back as they were",
       [](const std::string& path, const std::string&) {
         ASSERT_TRUE(WriteTextFile(path, "[GUI]\nSHOWLOGO=2\n"));
         Age(path, 10);
       },
       "[GUI]\nSHOWLOGO=2\n"},
      {"grown", [](const std::string& path,
                   const std::string&) { ASSERT_TRUE(WriteTextFile(path, "[GUI]\nSHOWLOGO=1\nX=1\n")); },
       "[GUI]\nSHOWLOGO=1\nX=1\n"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    TempFolder folder("zentrel-kept");
    const std::string path = folder / "setting.ini";
    ASSERT_TRUE(WriteTextFile(path, "[GUI]\nSHOWLOGO=1\n"));
    Age(path, 10);
    WaitForTheNextTick();
    EXPECT_EQ(Read(path), "[GUI]\nSHOWLOGO=1\n");
    change.make(path, folder.path());
    EXPECT_EQ(Read(path), change.expected);
  }
}

TEST(UnchangedFileCacheTest, AFileChangedInTheTickOfItsReadIsNotKept) {
  TempFolder folder("zentrel-kept");
  const std::string path = folder / "setting.ini";
  ASSERT_TRUE(WriteTextFile(path, "[A]\nK=1\n"));
  EXPECT_EQ(Read(path), "[A]\nK=1\n");
  // Same size, and quick enough that the times may not have moved.
  ASSERT_TRUE(WriteTextFile(path, "[A]\nK=2\n"));
  EXPECT_EQ(Read(path), "[A]\nK=2\n");
}

TEST(UnchangedFileCacheTest, AMissingFileAndAFolderAnswerAsAPlainRead) {
  TempFolder folder("zentrel-kept");
  std::string bytes = "left over";
  EXPECT_EQ(ReadWholeFileUnlessUnchanged(folder / "absent.ini", &bytes), ReadResult::Missing);
  EXPECT_EQ(ReadWholeFileUnlessUnchanged(folder.path(), &bytes), ReadResult::Failed);
  // A file that appears where none was is read.
  ASSERT_TRUE(WriteTextFile(folder / "absent.ini", "[A]\n"));
  EXPECT_EQ(Read(folder / "absent.ini"), "[A]\n");
  // And one that goes is missing again, not served from memory.
  Age(folder / "absent.ini", 10);
  WaitForTheNextTick();
  EXPECT_EQ(Read(folder / "absent.ini"), "[A]\n");
  ASSERT_EQ(::unlink((folder / "absent.ini").c_str()), 0);
  EXPECT_EQ(ReadWholeFileUnlessUnchanged(folder / "absent.ini", &bytes), ReadResult::Missing);
}

}  // namespace
}  // namespace zentrel::platform
