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

#include "platform/files/held_folder.h"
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

// A machine folder holding rom.bin, held open as the driver holds it.
struct HeldMachine {
  TempFolder folder{"zentrel-held"};
  std::string machine = folder / "machine";
  std::string rom = machine + "/rom.bin";
  HeldFolder held;

  // justNow: the file's change time within the tick of the first read, which its own
  // status can then not tell a later change in the same tick from.
  bool Make(const char* bytes, bool justNow = false) {
    if (::mkdir(machine.c_str(), 0755) != 0 || !WriteTextFile(rom, bytes)) return false;
    if (!justNow) {
      Age(rom, 10);
      WaitForTheNextTick();
    }
    std::string error;
    return held.Open(machine, &error);
  }
};

TEST(HeldFileReaderTest, EveryWayTheNameComesToNameAnotherFileIsReadAsTheNewFile) {
  struct Change {
    const char* name;
    std::function<void(const HeldMachine& m)> make;
  };
  const Change changes[] = {
      {"replaced by a rename",
       [](const HeldMachine& m) {
         ASSERT_TRUE(WriteTextFile(m.machine + "/new", "ABCDnew!"));
         ASSERT_EQ(std::rename((m.machine + "/new").c_str(), m.rom.c_str()), 0);
       }},
      {"renamed away, another put at its name",
       [](const HeldMachine& m) {
         ASSERT_EQ(std::rename(m.rom.c_str(), (m.machine + "/old").c_str()), 0);
         ASSERT_TRUE(WriteTextFile(m.rom, "ABCDnew!"));
         Age(m.rom, 10);
       }},
      {"rewritten in place", [](const HeldMachine& m) { ASSERT_TRUE(WriteTextFile(m.rom, "ABCDnew!")); }},
  };
  for (const bool justNow : {false, true}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.name) + (justNow ? ", the file made just now" : ""));
      HeldMachine m;
      ASSERT_TRUE(m.Make("ABCDold!", justNow));
      HeldFileReader reader(m.held, "rom.bin");
      EXPECT_EQ(Range(reader, 4, 4), "old!");
      EXPECT_EQ(Range(reader, 0, 4), "ABCD");
      change.make(m);
      EXPECT_EQ(Range(reader, 4, 4), "new!");
      EXPECT_EQ(Range(reader, 0, 4), "ABCD");
    }
  }
}

TEST(HeldFileReaderTest, AFolderSwappedAtThePathIsNeverRead) {
  // The one machine of the run: the file is reached through the folder held, so a
  // folder put at its path (with a ROM of its own) leaves every read on the first one.
  HeldMachine m;
  ASSERT_TRUE(m.Make("ABCDold!"));
  HeldFileReader reader(m.held, "rom.bin");
  EXPECT_EQ(Range(reader, 4, 4), "old!");
  ASSERT_EQ(std::rename(m.machine.c_str(), (m.folder / "machine-away").c_str()), 0);
  ASSERT_EQ(::mkdir(m.machine.c_str(), 0755), 0);
  ASSERT_TRUE(WriteTextFile(m.rom, "ABCDnew!"));
  Age(m.rom, 10);
  EXPECT_EQ(Range(reader, 4, 4), "old!");
  // Even once let go of and opened again.
  reader.Release();
  EXPECT_EQ(Range(reader, 4, 4), "old!");
  // A link put in the held folder's place of the file is not followed.
  const std::string away = m.folder / "machine-away/rom.bin";
  ASSERT_EQ(::unlink(away.c_str()), 0);
  ASSERT_EQ(::symlink(m.rom.c_str(), away.c_str()), 0);
  Range(reader, 4, 4, ReadResult::Failed);
}

TEST(HeldFileReaderTest, ARangeOutsideTheFileAndAFileGoneAnswerAsAPlainRead) {
  HeldMachine m;
  ASSERT_TRUE(m.Make("12345678"));
  HeldFileReader reader(m.held, "rom.bin");
  uint64_t size = 0;
  uint8_t byte = 0;
  EXPECT_EQ(reader.ReadRange(0, nullptr, 0, &size), ReadResult::Ok);
  EXPECT_EQ(size, 8u);
  Range(reader, 6, 4, ReadResult::Failed);
  ASSERT_EQ(::unlink(m.rom.c_str()), 0);
  EXPECT_EQ(reader.ReadRange(0, &byte, 1, &size), ReadResult::Missing);
  // A file that appears again is read.
  ASSERT_TRUE(WriteTextFile(m.rom, "abcdefgh"));
  EXPECT_EQ(Range(reader, 2, 2), "cd");
}
}  // namespace
}  // namespace zentrel::platform
#endif
