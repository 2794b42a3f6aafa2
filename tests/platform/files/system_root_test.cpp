/*
 * Checks which folder is chosen from three environment variables, and that it is created on the
 * way. ZENTREL_SYSTEM_ROOT comes first and is used as it is; then XDG_STATE_HOME, then HOME, each
 * with the program's own subfolder added. The answer ends in one slash, and it is given even when
 * the folder cannot be made.
 */
#include "platform/files/system_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using zentrel::testing::ScopedEnvironment;
using zentrel::testing::TempFolder;

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(SystemRoot, FollowsTheEnvironmentAndCreatesTheFolder) {
  ResetRunState();
  struct Case {
    const char* name;
    std::optional<std::string> systemRoot;  // relative to the temporary folder
    std::optional<std::string> stateHome;
    std::string expected;
  };
  // In the first row two levels are missing, so parents are created too, and the explicit root
  // wins over a state home that is also set. "c/" must not gain a second slash.
  const std::vector<Case> cases = {
      {"explicit root", "a/b", "state", "a/b/"},
      {"explicit root with its slash", "c/", std::nullopt, "c/"},
      {"state home", std::nullopt, "state", "state/zentrel/"},
      {"empty root falls back", "", "state", "state/zentrel/"},
      {"home", std::nullopt, std::nullopt, "home/.local/state/zentrel/"},
      {"relative state home is ignored", std::nullopt, "#relative", "home/.local/state/zentrel/"},
  };
  for (const Case& c : cases) {
    TempFolder folder("zentrel-sysroot");
    // Turns a table entry into a variable's value: nullopt stays nullopt, empty stays empty, and a
    // leading # is cut off to leave a relative path, so "#relative" gives "relative". Other
    // entries are put under this case's folder.
    auto absolute = [&](const std::optional<std::string>& part) -> std::optional<std::string> {
      if (!part) return std::nullopt;
      if (part->empty()) return std::string();
      if ((*part)[0] == '#') return part->substr(1);
      return folder / *part;
    };
    ScopedEnvironment root("ZENTREL_SYSTEM_ROOT", absolute(c.systemRoot));
    ScopedEnvironment state("XDG_STATE_HOME", absolute(c.stateHome));
    // Set in every case, so a fallback to the home lands in the temporary folder and not in the
    // home of whoever runs the test.
    ScopedEnvironment home("HOME", folder / "home");
    const std::string got = SystemRoot();
    EXPECT_EQ(got, folder / c.expected) << c.name;
    EXPECT_TRUE(IsFolder(got)) << c.name;
  }
}

TEST(SystemRoot, StillNamesTheFolderWhenItCannotBeCreated) {
  ResetRunState();
  TempFolder folder("zentrel-sysroot");
  // A regular file stands where a parent folder is needed, so creation fails even for root, which
  // a permission bit would not ensure.
  ASSERT_TRUE(zentrel::testing::WriteTextFile(folder / "file", "in the way"));
  ScopedEnvironment root("ZENTREL_SYSTEM_ROOT", folder / "file/root");
  EXPECT_EQ(SystemRoot(), folder / "file/root/");
  EXPECT_FALSE(IsFolder(folder / "file/root"));
}

}  // namespace
}  // namespace zentrel::platform
