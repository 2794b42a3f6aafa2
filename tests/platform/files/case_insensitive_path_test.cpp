#include "platform/files/case_insensitive_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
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
  const ResolvedPath twins = ResolvePathIgnoringCase(folder_ / "EXACT.txt");
  std::vector<std::string> candidates = twins.candidates;
  std::sort(candidates.begin(), candidates.end());
  EXPECT_EQ(candidates, (std::vector<std::string>{folder_ / "EXACT.TXT", folder_ / "Exact.txt"}));
  EXPECT_EQ(ResolvePathIgnoringCase("").lookup, PathLookup::Missing);
  EXPECT_EQ(ResolvePathIgnoringCase("/").lookup, PathLookup::Found);
}

// A relative name is looked up from the current folder.
TEST_F(CaseInsensitivePathTest, RelativeNamesStartInTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(folder_.path());
  const ResolvedPath found = ResolvePathIgnoringCase("media/CDROM/new.bin");
  const ResolvedPath missing = ResolvePathIgnoringCase("media/none.bin");
  fs::current_path(before);
  EXPECT_EQ(found.lookup, PathLookup::Found);
  EXPECT_EQ(found.path, "MEDIA/CdRom/New.BIN");
  EXPECT_EQ(missing.lookup, PathLookup::Missing);
  EXPECT_EQ(missing.path, "MEDIA/none.bin");
}

// Sets a folder's times back, as for a folder filled before the run began, and waits
// for the coarse clock to pass its change time (which cannot be set back).
void Settle(const std::string& folder) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 10;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
  ::usleep(20000);
}

// A folder whose modification time lies ahead of the clock: as for a folder changed
// in the tick of its listing, its times could not show the next change.
void TimesAhead(const std::string& folder) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec += 60;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

size_t ListingsOf(const std::function<void()>& lookups) {
  const size_t before = FolderListingsForTesting();
  lookups();
  return FolderListingsForTesting() - before;
}

// A run asks for a missing setting.ini key by key: the folder is listed once while it
// stays the same, and every change to it is seen by the next lookup.
TEST(KeptFolderListingTest, AnUnchangedFolderIsListedOnceAndEveryChangeIsSeen) {
  TempFolder folder("zentrel-listing");
  ASSERT_TRUE(WriteTextFile(folder / "flash.sys", "driver"));
  Settle(folder.path());
  const std::string asked = folder / "setting.ini";
  EXPECT_EQ(ListingsOf([&] {
              for (int i = 0; i < 30; ++i) EXPECT_EQ(ResolvePathIgnoringCase(asked).lookup, PathLookup::Missing);
            }),
            1u);

  struct Step {
    const char* what;
    std::function<void()> change;
    PathLookup lookup;
    std::string path;  // below the folder
  };
  const std::vector<Step> steps = {
      {"created in another case", [&] { ASSERT_TRUE(WriteTextFile(folder / "SETTING.INI", "[A]\n")); },
       PathLookup::Found, "SETTING.INI"},
      {"renamed to a third case",
       [&] { ASSERT_EQ(std::rename((folder / "SETTING.INI").c_str(), (folder / "Setting.Ini").c_str()), 0); },
       PathLookup::Found, "Setting.Ini"},
      {"a twin in yet another case", [&] { ASSERT_TRUE(WriteTextFile(folder / "SETTING.ini", "[B]\n")); },
       PathLookup::Ambiguous, "setting.ini"},
      {"the twin removed", [&] { ASSERT_EQ(::unlink((folder / "SETTING.ini").c_str()), 0); },
       PathLookup::Found, "Setting.Ini"},
      {"removed", [&] { ASSERT_EQ(::unlink((folder / "Setting.Ini").c_str()), 0); }, PathLookup::Missing,
       "setting.ini"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The folder's listing is kept here (by the lookups before), and changed under it.
    step.change();
    const ResolvedPath resolved = ResolvePathIgnoringCase(asked);
    EXPECT_EQ(resolved.lookup, step.lookup);
    EXPECT_EQ(resolved.path, folder / step.path);
    // And the listing of the changed folder is kept in its turn, with the same answer.
    Settle(folder.path());
    EXPECT_EQ(ListingsOf([&] {
                for (int i = 0; i < 3; ++i) {
                  const ResolvedPath again = ResolvePathIgnoringCase(asked);
                  EXPECT_EQ(again.lookup, step.lookup);
                  EXPECT_EQ(again.candidates.size(), step.lookup == PathLookup::Ambiguous ? 2u : 0u);
                }
              }),
              1u);
  }
}

TEST(KeptFolderListingTest, AFolderChangedInTheTickOfItsListingIsListedAgain) {
  TempFolder folder("zentrel-listing");
  TimesAhead(folder.path());
  EXPECT_EQ(ListingsOf([&] {
              for (int i = 0; i < 3; ++i) ResolvePathIgnoringCase(folder / "setting.ini");
            }),
            3u);
  // Created without a trace in the times, as within one tick.
  ASSERT_TRUE(WriteTextFile(folder / "SETTING.INI", "[A]\n"));
  TimesAhead(folder.path());
  EXPECT_EQ(ResolvePathIgnoringCase(folder / "setting.ini").path, folder / "SETTING.INI");
}

// Names that differ only in case are never a guess, whether the listing is fresh or kept.
TEST(KeptFolderListingTest, NamesDifferingInCaseStayAmbiguous) {
  TempFolder folder("zentrel-listing");
  ASSERT_TRUE(WriteTextFile(folder / "Setting.ini", "[A]\n"));
  ASSERT_TRUE(WriteTextFile(folder / "SETTING.INI", "[B]\n"));
  Settle(folder.path());
  EXPECT_EQ(ListingsOf([&] {
              for (int i = 0; i < 3; ++i) {
                const ResolvedPath resolved = ResolvePathIgnoringCase(folder / "setting.ini");
                EXPECT_EQ(resolved.lookup, PathLookup::Ambiguous);
                std::vector<std::string> candidates = resolved.candidates;
                std::sort(candidates.begin(), candidates.end());
                EXPECT_EQ(candidates, (std::vector<std::string>{folder / "SETTING.INI", folder / "Setting.ini"}));
              }
            }),
            1u);
}

// More folders than are kept: each is still answered from its own listing.
TEST(KeptFolderListingTest, ManyFoldersAnswerEachFromItsOwnListing) {
  TempFolder folder("zentrel-listing");
  std::vector<std::string> folders;
  for (int i = 0; i < 8; ++i) {
    folders.push_back(folder / ("f" + std::to_string(i)));
    fs::create_directories(folders.back());
    ASSERT_TRUE(WriteTextFile(folders.back() + "/Name" + std::to_string(i), "x"));
  }
  for (const std::string& f : folders) Settle(f);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 8; ++i) {
      const ResolvedPath resolved = ResolvePathIgnoringCase(folders[i] + "/NAME" + std::to_string(i));
      EXPECT_EQ(resolved.lookup, PathLookup::Found) << i;
      EXPECT_EQ(resolved.path, folders[i] + "/Name" + std::to_string(i)) << i;
    }
  }
}

}  // namespace
}  // namespace zentrel::platform
