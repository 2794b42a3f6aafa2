// A file a user names, mapped whole: its bytes as they are, changes kept in the
// process, and every file that is not a regular one refused with its reason.
#include "platform/files/mapped_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/read_only_file.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using zentrel::testing::ReadTextFile;
using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

TEST(MappedFileTest, TheBytesAreTheFilesAndChangesStayInTheProcess) {
  TempFolder folder("zentrel-mapped");
  ASSERT_TRUE(WriteTextFile(folder / "bios.bin", "image bytes"));
  ASSERT_EQ(::symlink((folder / "bios.bin").c_str(), (folder / "link.bin").c_str()), 0);
  // The second round reads the same file through the link after the first has written 'I' into its
  // mapping. Finding "image bytes" again shows that the change did not reach the file.
  for (const char* name : {"bios.bin", "link.bin"}) {
    MappedFile file;
    int error = 0;
    uint64_t size = 0;
    ASSERT_TRUE(file.Open(folder / name, 1024, &error, &size)) << name << " " << error;
    EXPECT_EQ(size, 11u);
    ASSERT_EQ(file.Bytes().size(), 11u);
    EXPECT_EQ(std::string(file.Bytes().begin(), file.Bytes().end()), "image bytes");
    file.Bytes()[0] = 'I';
    EXPECT_EQ(file.Bytes()[0], 'I');
  }
  EXPECT_EQ(ReadTextFile(folder / "bios.bin"), "image bytes");
  MappedFile empty;
  int error = 0;
  // Starts at 1 so that the 0 expected below must have been written by Open. An empty file needs
  // its own check because mmap refuses a length of zero; it still has to open, with no bytes.
  uint64_t size = 1;
  ASSERT_TRUE(WriteTextFile(folder / "empty.bin", ""));
  ASSERT_TRUE(empty.Open(folder / "empty.bin", 1024, &error, &size));
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(empty.Bytes().empty());
}

TEST(MappedFileTest, WhatIsNoRegularFileWithinTheLimitIsRefused) {
  TempFolder folder("zentrel-mapped");
  ASSERT_TRUE(WriteTextFile(folder / "big.bin", std::string(2048, 'x')));
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string name;
    int error;
  };
  // The limit passed below is 1024, so the 2048 bytes of big.bin are over it. The name "." stands
  // for the temporary folder itself.
  const Case cases[] = {{"missing.bin", ENOENT}, {".", EISDIR}, {"fifo", kNotRegularFile}, {"big.bin", EFBIG}};
  for (const Case& c : cases) {
    MappedFile file;
    int error = 0;
    uint64_t size = 0;
    EXPECT_FALSE(file.Open(folder / c.name, 1024, &error, &size)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_TRUE(file.Bytes().empty()) << c.name;
    // A file over the limit still has its size reported, so the caller can say how large it was.
    if (c.error == EFBIG) {
      EXPECT_EQ(size, 2048u);
    }
  }
}

TEST(MappedFileTest, SameFileKnowsOneFileByAnyName) {
  TempFolder folder("zentrel-mapped");
  ASSERT_TRUE(WriteTextFile(folder / "a.bin", "a"));
  // The same content as a.bin on purpose: a comparison by bytes would wrongly call the two one
  // file.
  ASSERT_TRUE(WriteTextFile(folder / "b.bin", "a"));
  ASSERT_EQ(::symlink((folder / "a.bin").c_str(), (folder / "link.bin").c_str()), 0);
  // A hard link is a second name for the same inode, with no link to resolve, so comparing
  // resolved paths would miss it.
  ASSERT_EQ(::link((folder / "a.bin").c_str(), (folder / "hard.bin").c_str()), 0);
  EXPECT_TRUE(SameFile(folder / "a.bin", folder / "link.bin"));
  EXPECT_TRUE(SameFile(folder / "a.bin", folder / "hard.bin"));
  EXPECT_TRUE(SameFile(folder / "a.bin", folder.path() + "/./a.bin"));
  EXPECT_FALSE(SameFile(folder / "a.bin", folder / "b.bin"));
  // A name with no file behind it is the same as nothing, and the answer is false, not an error.
  EXPECT_FALSE(SameFile(folder / "a.bin", folder / "missing.bin"));
}

}  // namespace
}  // namespace zentrel::platform
