// The files the program keeps about its runs: a backup appears whole under a name that
// was free and never replaces or follows what is there; the history grows one whole
// line at a time, and a line cut off by a crash does not swallow the next record.
#include "platform/files/kept_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using testing::EntriesIn;
using testing::ReadTextFile;
using testing::TempFolder;
using testing::WriteTextFile;

TEST(CreateWholeFileTest, WritesTheBytesUnderAFreeName) {
  TempFolder folder;
  // Starting at -1 makes the later check for 0 prove that success writes the error, not that it
  // was left alone.
  int error = -1;
  // The length is given because the text begins with a NUL: built from the literal alone, the
  // string would be empty. The five bytes are NUL, r, o, m and 0xff, so a write that stops at a
  // NUL or treats the bytes as text shows up.
  const std::string bytes("\0rom\xff", 5);
  ASSERT_TRUE(CreateWholeFile(folder / "backup.bin", bytes, &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadTextFile(folder / "backup.bin"), bytes);
  EXPECT_EQ(EntriesIn(folder.path()), 1u) << "no temporary file is left";
}

// One thing that can already stand at backup.bin. The name becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores; arrange is a plain function pointer,
// so its lambdas cannot capture.
struct TakenName {
  const char* name;
  void (*arrange)(const TempFolder& folder);
};

// The ASSERT macros leave the function they stand in with a bare return, so these lambdas must
// return void.
const TakenName kTakenNames[] = {
    {"file", [](const TempFolder& f) { ASSERT_TRUE(WriteTextFile(f / "backup.bin", "earlier")); }},
    {"linkToAFile",
     [](const TempFolder& f) {
       ASSERT_TRUE(WriteTextFile(f / "target", "earlier"));
       ASSERT_EQ(::symlink((f / "target").c_str(), (f / "backup.bin").c_str()), 0);
     }},
    {"danglingLink",
     [](const TempFolder& f) { ASSERT_EQ(::symlink((f / "target").c_str(), (f / "backup.bin").c_str()), 0); }},
    {"folder", [](const TempFolder& f) { ASSERT_EQ(::mkdir((f / "backup.bin").c_str(), 0755), 0); }},
};

class CreateWholeFileTakenTest : public ::testing::TestWithParam<TakenName> {};

TEST_P(CreateWholeFileTakenTest, NeverReplacesOrFollowsWhatHasTheName) {
  TempFolder folder;
  GetParam().arrange(folder);
  // Counted after arrange, since the rows differ: linkToAFile leaves two entries, the others one.
  // A temporary file left behind or a target created through the dangling link would raise the
  // count.
  const size_t entries = EntriesIn(folder.path());
  // symlink_status looks at the name itself and not at what it points to, so a link swapped for a
  // regular file is seen as a change.
  const auto kind = std::filesystem::symlink_status(folder / "backup.bin").type();
  int error = 0;
  EXPECT_FALSE(CreateWholeFile(folder / "backup.bin", "new bytes", &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(EntriesIn(folder.path()), entries) << "nothing is added, nothing is left";
  EXPECT_EQ(std::filesystem::symlink_status(folder / "backup.bin").type(), kind);
  // is_regular_file follows links, so this runs for the plain file and for the link to a file; the
  // dangling link and the folder skip it.
  if (std::filesystem::is_regular_file(folder / "backup.bin")) {
    EXPECT_NE(ReadTextFile(folder / "backup.bin"), "new bytes");
  }
  // In linkToAFile this shows the target kept its text. In danglingLink the target must not exist,
  // and had the call created it through the link, the text would differ from "earlier".
  if (std::filesystem::exists(folder / "target")) {
    EXPECT_EQ(ReadTextFile(folder / "target"), "earlier");
  }
}

INSTANTIATE_TEST_SUITE_P(Names, CreateWholeFileTakenTest, ::testing::ValuesIn(kTakenNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CreateWholeFileTest, AFolderThatCannotBeWrittenLeavesNothingAndSaysWhy) {
  // Permission bits do not stop root, so the refusal expected below would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "the administrator writes into any folder";
  TempFolder folder;
  // Mode 0555 leaves reading and searching allowed but takes away writing, so creating any entry
  // fails with EACCES while the folder can still be listed.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
  int error = 0;
  EXPECT_FALSE(CreateWholeFile(folder / "backup.bin", "bytes", &error));
  EXPECT_EQ(error, EACCES);
  ::chmod(folder.path().c_str(), 0755);
  EXPECT_EQ(EntriesIn(folder.path()), 0u);
}

TEST(CreateWholeFileTest, AMissingFolderFails) {
  TempFolder folder;
  int error = 0;
  EXPECT_FALSE(CreateWholeFile(folder / "missing/backup.bin", "bytes", &error));
  EXPECT_EQ(error, ENOENT);
}

// A history file before and after one append of the same record. A null before and an empty one
// are different cases: no file, and a file of zero bytes.
struct AppendCase {
  const char* name;
  const char* before;  // nullptr: no file yet
  const char* after;
};

// In the torn row the file ends in {"n": without a newline, so a newline goes in first and the
// record follows; the torn text stays as a line of its own. The empty file also lacks a final
// newline, yet must not gain a blank first line.
const AppendCase kAppendCases[] = {
    {"createsTheFile", nullptr, "{\"n\":2}\n"},
    {"addsAfterTheLastLine", "{\"n\":1}\n", "{\"n\":1}\n{\"n\":2}\n"},
    // A crash cut the last record short: the next one starts on a line of its own.
    {"startsAfterATornLine", "{\"n\":1}\n{\"n\":", "{\"n\":1}\n{\"n\":\n{\"n\":2}\n"},
    {"emptyFile", "", "{\"n\":2}\n"},
};

class AppendLineTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendLineTest, AddsOneWholeLine) {
  const AppendCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder / "history.jsonl";
  if (c.before) {
    ASSERT_TRUE(WriteTextFile(path, c.before));
  }
  int error = -1;
  // The record is passed without its newline, while each expected text ends in one: AppendLine
  // adds it.
  ASSERT_TRUE(AppendLine(path, "{\"n\":2}", &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadTextFile(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(Files, AppendLineTest, ::testing::ValuesIn(kAppendCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppendLineRefusalTest, ALinkInThePlaceOfTheHistoryIsNotFollowed) {
  TempFolder folder;
  ASSERT_TRUE(WriteTextFile(folder / "elsewhere", "kept\n"));
  ASSERT_EQ(::symlink((folder / "elsewhere").c_str(), (folder / "history.jsonl").c_str()), 0);
  int error = 0;
  EXPECT_FALSE(AppendLine(folder / "history.jsonl", "{}", &error));
  // ELOOP is what open reports when it is told not to follow links and the last part of the path
  // is one.
  EXPECT_EQ(error, ELOOP);
  EXPECT_EQ(ReadTextFile(folder / "elsewhere"), "kept\n");
}

TEST(AppendLineRefusalTest, AFifoInThePlaceOfTheHistoryIsRefusedWithoutWaiting) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "history.jsonl").c_str(), 0644), 0);
  int error = 0;
  // With no reader a blocking open would wait for ever; the guard of ctest would end it.
  EXPECT_FALSE(AppendLine(folder / "history.jsonl", "{}", &error));
  // Which error is given is left open here; the caller is just promised one that is not 0.
  EXPECT_NE(error, 0);
}

TEST(AppendLineRefusalTest, AFolderInThePlaceOfTheHistoryIsRefused) {
  TempFolder folder;
  ASSERT_EQ(::mkdir((folder / "history.jsonl").c_str(), 0755), 0);
  int error = 0;
  EXPECT_FALSE(AppendLine(folder / "history.jsonl", "{}", &error));
  EXPECT_NE(error, 0);
}

}  // namespace
}  // namespace zentrel::platform
