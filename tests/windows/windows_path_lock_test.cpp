// The lock on a machine folder or chip image through the system's named objects: any
// spelling of the path meets the same lock, and giving it back frees it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/files/path_lock.h"
#include "support/temp_folder.h"

namespace zentrel {
namespace {

std::string OtherSpelling(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::toupper(c); });
  return path;
}

TEST(WindowsPathLockTest, EverySpellingOfThePathMeetsTheSameLock) {
  testing::TempFolder folder;
  ASSERT_TRUE(testing::WriteTextFile(folder / "rom.bin", "rom"));
  for (const std::string& path : {folder.path(), folder / "rom.bin"}) {
    SCOPED_TRACE(path);
    platform::PathLock held;
    bool busy = true;
    std::string error;
    ASSERT_TRUE(held.TryLock(path, &busy, &error)) << error;
    EXPECT_FALSE(busy);

    platform::PathLock second;
    EXPECT_FALSE(second.TryLock(OtherSpelling(path), &busy, &error));
    EXPECT_TRUE(busy) << error;
    EXPECT_NE(error.find("is being programmed by another process"), std::string::npos) << error;

    held.Unlock();
    EXPECT_TRUE(second.TryLock(OtherSpelling(path), &busy, &error)) << error;
  }
}

TEST(WindowsPathLockTest, AMissingPathIsNotLockedAndSaysWhy) {
  testing::TempFolder folder;
  platform::PathLock lock;
  bool busy = true;
  std::string error;
  EXPECT_FALSE(lock.TryLock(folder / "missing", &busy, &error));
  EXPECT_FALSE(busy);
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  EXPECT_FALSE(lock.IsLocked());
}

}  // namespace
}  // namespace zentrel
