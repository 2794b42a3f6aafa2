#include "platform/win32api/named_mutex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "records/run_state.h"
#include "support/forked_children.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using zentrel::testing::FileExists;
using zentrel::testing::ScopedSystemRoot;

class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  ScopedSystemRoot root_;
};

TEST_F(NamedMutexTest, OneHolderAtATime) {
  NamedMutex first;
  ASSERT_TRUE(first.Create("Zentrel"));
  EXPECT_EQ(first.Path(), root_ / "Zentrel.lock");
  EXPECT_TRUE(FileExists(root_ / "Zentrel.lock"));
  ASSERT_TRUE(first.TryLock());
  EXPECT_TRUE(first.IsLocked());

  NamedMutex second;
  ASSERT_TRUE(second.Create("Zentrel"));
  EXPECT_FALSE(second.TryLock());

  NamedMutex other;  // another name is another mutex
  ASSERT_TRUE(other.Create("Other"));
  EXPECT_TRUE(other.TryLock());

  first.Unlock();
  EXPECT_TRUE(second.TryLock());
  second.Close();
  {
    NamedMutex scoped;
    ASSERT_TRUE(scoped.Create("Zentrel"));
    ASSERT_TRUE(scoped.TryLock());
    EXPECT_FALSE(first.TryLock());
  }
  EXPECT_TRUE(first.TryLock()) << "the destructor must release the lock";
}

TEST_F(NamedMutexTest, AHolderThatDiesReleasesIt) {
  // Killed below, never unlocking.
  testing::HangingChild holder([](const testing::HangingChild::Hang& hang) {
    NamedMutex held;
    hang(held.Create("Zentrel") && held.TryLock());
  });
  ASSERT_TRUE(holder.Reported());
  ASSERT_TRUE(holder.Succeeded());

  NamedMutex mine;
  ASSERT_TRUE(mine.Create("Zentrel"));
  EXPECT_FALSE(mine.TryLock());
  ASSERT_TRUE(holder.Kill());
  EXPECT_TRUE(mine.TryLock());
}

TEST_F(NamedMutexTest, CreateFailsWhenTheLockFileCannotBeMade) {
  ASSERT_TRUE(std::filesystem::create_directory(root_ / "Zentrel.lock"));
  NamedMutex blocked;
  EXPECT_FALSE(blocked.Create("Zentrel"));
  EXPECT_NE(blocked.LastError(), 0);
  EXPECT_FALSE(blocked.TryLock());

  NamedMutex badName;
  EXPECT_FALSE(badName.Create(""));
  EXPECT_FALSE(badName.Create("../escape"));
  EXPECT_FALSE(FileExists(root_ / "../escape.lock"));
}

}  // namespace
}  // namespace zentrel::platform
