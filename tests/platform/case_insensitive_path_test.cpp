/*
 * Checks how a path whose letter case differs from the disk is matched to the names that exist.
 * The fixture lays down a small tree with mixed-case names and two pairs of twins that differ only
 * in case; a table then gives, for each path, the lookup result, the path returned and the
 * matching error number. A second test does the same with relative names. The tree needs a file
 * system that keeps case apart, or each pair of twins would collapse into one file.
 */
#include "platform/case_insensitive_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

namespace fs = std::filesystem;
using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

class CaseInsensitivePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"Bios.Bin", "MEDIA/CdRom/New.BIN", "two/a.bin", "two/A.BIN", "Exact.txt",
                             "EXACT.TXT", "Combine/Zset.txt", "dir/Sub/x"}) {
      fs::create_directories(fs::path(folder_ / file).parent_path());
      // A fatal failure in SetUp makes gtest skip the test body, so no lookup runs on a half-built
      // tree.
      ASSERT_TRUE(WriteTextFile(folder_ / file, file));
    }
  }
  TempFolder folder_{"zentrel-case"};
};

TEST_F(CaseInsensitivePathTest, NamesMatchFolderByFolder) {
  struct Case {
    std::string path;  // below the folder
    PathLookup lookup;
    std::string expected;  // below the folder
  };
  // Matched names take their spelling from the disk, while ".", ".." and a closing slash stay and
  // a doubled slash becomes one. An ambiguous path comes back wholly as written: "TWO/a.Bin" keeps
  // "TWO" although only "two" matches it.
  const std::vector<Case> cases = {
      {"Bios.Bin", PathLookup::Found, "Bios.Bin"},
      {"bios.bin", PathLookup::Found, "Bios.Bin"},
      {"BIOS.BIN", PathLookup::Found, "Bios.Bin"},
      {"media/cdrom/new.bin", PathLookup::Found, "MEDIA/CdRom/New.BIN"},
      {"Media//CDROM/./new.bin", PathLookup::Found, "MEDIA/CdRom/./New.BIN"},
      {"media/cdrom/../cdrom/NEW.bin", PathLookup::Found, "MEDIA/CdRom/../CdRom/New.BIN"},
      {"media/CDROM/", PathLookup::Found, "MEDIA/CdRom/"},
      {"combine/ZSET.TXT", PathLookup::Found, "Combine/Zset.txt"},
      // An exact name wins over its other-case twin, at every level.
      {"two/a.bin", PathLookup::Found, "two/a.bin"},
      {"two/A.BIN", PathLookup::Found, "two/A.BIN"},
      {"exact.txt", PathLookup::Ambiguous, "exact.txt"},
      {"TWO/a.Bin", PathLookup::Ambiguous, "TWO/a.Bin"},
      // Missing: the folders that exist as they are, the rest as written.
      {"media/cdrom/none.bin", PathLookup::Missing, "MEDIA/CdRom/none.bin"},
      {"media/none/new.bin", PathLookup::Missing, "MEDIA/none/new.bin"},
      {"bios.bin/x", PathLookup::Missing, "Bios.Bin/x"},
      {"DIR/sub/X", PathLookup::Found, "dir/Sub/x"},
  };
  for (const Case& c : cases) {
    const ResolvedPath resolved = ResolvePathIgnoringCase(folder_ / c.path);
    EXPECT_EQ(resolved.lookup, c.lookup) << c.path;
    EXPECT_EQ(resolved.path, folder_ / c.expected) << c.path;
    EXPECT_EQ(LookupError(resolved), c.lookup == PathLookup::Found ? 0
                                     : c.lookup == PathLookup::Missing ? ENOENT : ENOTUNIQ) << c.path;
  }
  // "EXACT.txt" equals neither twin, so both are offered as candidates.
  const ResolvedPath twins = ResolvePathIgnoringCase(folder_ / "EXACT.txt");
  std::vector<std::string> candidates = twins.candidates;
  // Candidates may come in directory order, so they are sorted; capital "X" sorts before "x",
  // which puts "EXACT.TXT" first.
  std::sort(candidates.begin(), candidates.end());
  EXPECT_EQ(candidates, (std::vector<std::string>{folder_ / "EXACT.TXT", folder_ / "Exact.txt"}));
  // An empty path is not taken as the current folder, and the root is found although it has no
  // name to match.
  EXPECT_EQ(ResolvePathIgnoringCase("").lookup, PathLookup::Missing);
  EXPECT_EQ(ResolvePathIgnoringCase("/").lookup, PathLookup::Found);
}

// A relative name is looked up from the current folder.
TEST_F(CaseInsensitivePathTest, RelativeNamesStartInTheCurrentFolder) {
  // The current folder belongs to the whole process. It is put back before the first expectation,
  // and both lookups must run before that because they depend on it.
  const fs::path before = fs::current_path();
  fs::current_path(folder_.path());
  const ResolvedPath found = ResolvePathIgnoringCase("media/CDROM/new.bin");
  const ResolvedPath missing = ResolvePathIgnoringCase("media/none.bin");
  fs::current_path(before);
  EXPECT_EQ(found.lookup, PathLookup::Found);
  // The result stays relative, with no folder put in front.
  EXPECT_EQ(found.path, "MEDIA/CdRom/New.BIN");
  EXPECT_EQ(missing.lookup, PathLookup::Missing);
  EXPECT_EQ(missing.path, "MEDIA/none.bin");
}

}  // namespace
}  // namespace zentrel::platform
