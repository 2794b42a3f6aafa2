#include "platform/files/held_file_reader.h"

#include <gtest/gtest.h>

// A file held open on Windows cannot be replaced, so nothing is held there.
#ifndef _WIN32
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

// Sets both file times a few seconds back, as for a ROM written before the run began.
void Age(const std::string& path, int seconds) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The change time cannot be set back: a file it makes recent is held only once the
// coarse clock has moved past it.
void WaitForTheNextTick() { ::usleep(20000); }

std::string Range(HeldFileReader& reader, uint64_t offset, size_t length, ReadResult expected = ReadResult::Ok) {
  std::string bytes(length, '\0');
  uint64_t size = 0;
  EXPECT_EQ(reader.ReadRange(offset, reinterpret_cast<uint8_t*>(bytes.data()), length, &size), expected);
  return bytes;
}

TEST(HeldFileReaderTest, EveryWayTheNameComesToNameAnotherFileIsReadAsTheNewFile) {
  struct Change {
    const char* name;
    std::function<void(const std::string& path, const std::string& folder)> make;
  };
  const Change changes[] = {
      {"replaced by a rename",
       [](const std::string& path, const std::string& folder) {
         ASSERT_TRUE(WriteTextFile(folder + "/new", "ABCDnew!"));
         ASSERT_EQ(std::rename((folder + "/new").c_str(), path.c_str()), 0);
       }},
      {"renamed away, another put at its name",
       [](const std::string& path, const std::string& folder) {
         ASSERT_EQ(std::rename(path.c_str(), (folder + "/old").c_str()), 0);
         ASSERT_TRUE(WriteTextFile(path, "ABCDnew!"));
         Age(path, 10);
       }},
      {"its folder swapped for another",
       [](const std::string& path, const std::string& folder) {
         ASSERT_EQ(std::rename((folder + "/machine").c_str(), (folder + "/machine-old").c_str()), 0);
         ASSERT_EQ(::mkdir((folder + "/machine").c_str(), 0755), 0);
         ASSERT_TRUE(WriteTextFile(path, "ABCDnew!"));
         Age(path, 10);
       }},
      {"rewritten in place", [](const std::string& path, const std::string&) {
         ASSERT_TRUE(WriteTextFile(path, "ABCDnew!"));
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    TempFolder folder("zentrel-held");
    ASSERT_EQ(::mkdir((folder / "machine").c_str(), 0755), 0);
    const std::string path = folder / "machine/rom.bin";
    ASSERT_TRUE(WriteTextFile(path, "ABCDold!"));
    Age(path, 10);
    WaitForTheNextTick();
    HeldFileReader reader(path);
    EXPECT_EQ(Range(reader, 4, 4), "old!");
    EXPECT_EQ(Range(reader, 0, 4), "ABCD");
    change.make(path, folder.path());
    EXPECT_EQ(Range(reader, 4, 4), "new!");
  }
}

TEST(HeldFileReaderTest, ARangeOutsideTheFileAndAFileGoneAnswerAsAPlainRead) {
  TempFolder folder("zentrel-held");
  const std::string path = folder / "rom.bin";
  ASSERT_TRUE(WriteTextFile(path, "12345678"));
  HeldFileReader reader(path);
  uint64_t size = 0;
  uint8_t byte = 0;
  EXPECT_EQ(reader.ReadRange(0, nullptr, 0, &size), ReadResult::Ok);
  EXPECT_EQ(size, 8u);
  Range(reader, 6, 4, ReadResult::Failed);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(reader.ReadRange(0, &byte, 1, &size), ReadResult::Missing);
  // A file that appears again is read.
  ASSERT_TRUE(WriteTextFile(path, "abcdefgh"));
  EXPECT_EQ(Range(reader, 2, 2), "cd");
}
}  // namespace
}  // namespace zentrel::platform
#endif
