// The listings that find a killed run's leftovers: only regular files count, whatever
// stands at a temporary file's name otherwise (a link, a folder) is left alone.
#include "platform/files/leftover_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

TEST(LeftoverFilesTest, OnlyRegularFilesAreListed) {
  TempFolder folder("zentrel-leftovers");
  const std::string target = folder / "elsewhere";
  ASSERT_TRUE(WriteTextFile(target, "not ours"));
  struct Entry {
    const char* name;
    enum { kFile, kLink, kFolder } kind;
  };
  const Entry entries[] = {
      {".services.ini.tmp-99999999-0-1", Entry::kFile},  // a temporary file of a writer gone
      {".partial-99999999-1-2", Entry::kFile},
      {".history.jsonl.tmp-99999999-0-3", Entry::kLink},  // a link at such a name
      {".partial-99999999-4-5", Entry::kFolder},
      {"services.ini", Entry::kFile},
      {"linked.ini", Entry::kLink},
  };
  for (const Entry& entry : entries) {
    const std::string path = folder / entry.name;
    switch (entry.kind) {
      case Entry::kFile: ASSERT_TRUE(WriteTextFile(path, "x")); break;
      case Entry::kLink: ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0); break;
      case Entry::kFolder: ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); break;
    }
  }
  std::vector<std::string> temporaries;
  for (const TemporaryFile& file : TemporaryFiles(folder.path())) {
    temporaries.push_back(file.path);
    EXPECT_EQ(file.writer, 99999999);
  }
  std::sort(temporaries.begin(), temporaries.end());
  EXPECT_EQ(temporaries, (std::vector<std::string>{folder / ".partial-99999999-1-2",
                                                    folder / ".services.ini.tmp-99999999-0-1"}));
  std::vector<std::string> regular = RegularFileNames(folder.path());
  std::sort(regular.begin(), regular.end());
  EXPECT_EQ(regular, (std::vector<std::string>{".partial-99999999-1-2", ".services.ini.tmp-99999999-0-1", "elsewhere",
                                                "services.ini"}));
  EXPECT_TRUE(TemporaryFiles(folder / "missing").empty());
}

}  // namespace
}  // namespace zentrel::platform
#endif
