/*
 * Checks that an opened file goes on giving the bytes it had at opening, even after another file
 * takes its name. A held folder is opened first, and the pinned file is then opened by a name
 * inside it; reads go by offset and length through one helper that turns a failed read into a
 * marker text. On Windows the expectation is the opposite: the opening is refused and nothing can
 * be read.
 */
#include "platform/files/pinned_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/held_folder.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

// A failed read comes back as "<unread>", so one comparison covers both the result and the bytes.
std::string Range(const PinnedFile& file, uint64_t offset, size_t length) {
  std::string bytes(length, '\0');
  if (!file.ReadRange(offset, reinterpret_cast<uint8_t*>(bytes.data()), length)) return "<unread>";
  return bytes;
}

#ifndef _WIN32
TEST(PinnedFileTest, AFileReplacedAtomicallyKeepsItsOldBytesForTheOpening) {
  TempFolder folder("zentrel-pinned");
  ASSERT_TRUE(WriteTextFile(folder / "rom.bin", "old bytes!"));
  HeldFolder held;
  std::string error;
  ASSERT_TRUE(held.Open(folder.path(), &error)) << error;
  PinnedFile pinned;
  ASSERT_TRUE(pinned.Open(held, "rom.bin"));
  uint64_t size = 0;
  ASSERT_TRUE(pinned.Size(&size));
  EXPECT_EQ(size, 10u);

  // The pieces join to "new bytes!", ten bytes like the old text, so a reader that went back to
  // the name would be caught by content and not by size.
  const std::vector<std::string_view> pieces = {"new", " bytes!"};
  ASSERT_TRUE(held.WriteFileAtomically("rom.bin", pieces));
  std::string now;
  ASSERT_EQ(held.ReadFile("rom.bin", &now, 64), ReadResult::Ok);
  EXPECT_EQ(now, "new bytes!");
  EXPECT_EQ(Range(pinned, 0, 10), "old bytes!");
  EXPECT_EQ(Range(pinned, 4, 5), "bytes");
  // Offset 6 plus 5 bytes ends at 11, one past the size of 10: the range is refused whole, not cut
  // short.
  EXPECT_EQ(Range(pinned, 6, 5), "<unread>") << "past its end";
}

TEST(PinnedFileTest, OnlyARegularFileInsideTheFolderIsPinned) {
  TempFolder folder("zentrel-pinned");
  ASSERT_TRUE(WriteTextFile(folder / "rom.bin", "bytes"));
  ASSERT_EQ(::symlink("rom.bin", (folder / "link.bin").c_str()), 0);
  ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
  HeldFolder held;
  std::string error;
  ASSERT_TRUE(held.Open(folder.path(), &error)) << error;
  PinnedFile pinned;
  // The link points to a regular file in the same folder, so it is refused for being a link, not
  // for where it leads.
  for (const char* name : {"missing.bin", "link.bin", "sub", "../rom.bin"}) {
    EXPECT_FALSE(pinned.Open(held, name)) << name;
    EXPECT_FALSE(pinned.IsOpen()) << name;
  }
  EXPECT_EQ(Range(pinned, 0, 1), "<unread>");
}
#else
TEST(PinnedFileTest, NothingIsPinnedWhereAnOpenFileCannotBeReplaced) {
  TempFolder folder("zentrel-pinned");
  ASSERT_TRUE(WriteTextFile(folder / "rom.bin", "bytes"));
  HeldFolder held;
  std::string error;
  ASSERT_TRUE(held.Open(folder.path(), &error)) << error;
  PinnedFile pinned;
  EXPECT_FALSE(pinned.Open(held, "rom.bin"));
  EXPECT_EQ(Range(pinned, 0, 1), "<unread>");
}
#endif

}  // namespace
}  // namespace zentrel::platform
