// The kept files and the file stamp on the system's calls: a backup appears whole under
// a free name and never replaces what is there, the history grows by whole lines, and a
// file moved over a name is told from the one before.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/files/file_stamp.h"
#include "platform/files/kept_file.h"
#include "support/temp_folder.h"

#include <windows.h>

namespace zentrel {
namespace {

using testing::EntriesIn;
using testing::ReadTextFile;
using testing::TempFolder;
using testing::WriteTextFile;

TEST(WindowsKeptFileTest, ABackupAppearsWholeAndNeverReplacesWhatHasTheName) {
  TempFolder folder;
  int error = -1;
  const std::string bytes("\0rom\xff\r\n", 7);
  ASSERT_TRUE(platform::CreateWholeFile(folder / "backup.bin", bytes, &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadTextFile(folder / "backup.bin"), bytes);
  EXPECT_EQ(EntriesIn(folder.path()), 1u) << "no temporary file is left";

  EXPECT_FALSE(platform::CreateWholeFile(folder / "backup.bin", "new bytes", &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(ReadTextFile(folder / "backup.bin"), bytes);

  ASSERT_TRUE(std::filesystem::create_directory(folder / "taken"));
  EXPECT_FALSE(platform::CreateWholeFile(folder / "taken", "new bytes", &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "taken"));
  EXPECT_EQ(EntriesIn(folder.path()), 2u) << "nothing is added, nothing is left";

  EXPECT_FALSE(platform::CreateWholeFile(folder / "missing\\backup.bin", "bytes", &error));
  EXPECT_EQ(error, ENOENT);
}

TEST(WindowsKeptFileTest, TheHistoryGrowsByWholeLinesAfterATornOne) {
  TempFolder folder;
  const std::string path = folder / "history.jsonl";
  int error = -1;
  ASSERT_TRUE(platform::AppendLine(path, "{\"n\":1}", &error));
  EXPECT_EQ(error, 0);
  ASSERT_TRUE(WriteTextFile(path, ReadTextFile(path) + "{\"n\":"));  // a crash cut the next one short
  ASSERT_TRUE(platform::AppendLine(path, "{\"n\":2}", &error));
  EXPECT_EQ(ReadTextFile(path), "{\"n\":1}\n{\"n\":\n{\"n\":2}\n");
}

TEST(WindowsKeptFileTest, AFolderInThePlaceOfTheHistoryIsRefused) {
  TempFolder folder;
  ASSERT_TRUE(std::filesystem::create_directory(folder / "history.jsonl"));
  int error = 0;
  EXPECT_FALSE(platform::AppendLine(folder / "history.jsonl", "{}", &error));
  EXPECT_EQ(error, EISDIR);
}

TEST(WindowsFileStampTest, AFileMovedOverTheNameHasAnotherStamp) {
  TempFolder folder;
  const std::string path = folder / "rom.bin";
  ASSERT_TRUE(WriteTextFile(path, "12345"));
  const std::optional<platform::FileStamp> first = platform::StampOf(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 5);
  EXPECT_EQ(platform::StampOf(path), first) << "an unchanged file keeps its stamp";
  // 1970 to now in seconds: the system's file times are counted from 1601.
  EXPECT_GT(first->modifiedSeconds, 1'600'000'000);
  EXPECT_LT(first->modifiedNanoseconds, 1'000'000'000);

  ASSERT_TRUE(WriteTextFile(folder / "next.bin", "12345"));
  ASSERT_TRUE(::MoveFileExA((folder / "next.bin").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  const std::optional<platform::FileStamp> second = platform::StampOf(path);
  ASSERT_TRUE(second);
  EXPECT_NE(second->inode, first->inode) << "same size, another file";

  EXPECT_FALSE(platform::StampOf(folder.path())) << "a folder is no regular file";
  EXPECT_FALSE(platform::StampOf(folder / "missing"));
}

}  // namespace
}  // namespace zentrel
