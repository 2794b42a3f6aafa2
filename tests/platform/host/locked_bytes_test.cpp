/*
 * Checks a byte buffer of fixed capacity that overwrites what leaves it, and a scope object that
 * keeps core dumps off while it lives. The buffer test takes one object through append, removal,
 * clear and resize, so each step starts from the size the last one left. The core dump test reads
 * the process's real limit and dumpable flag before, during and after two nested holders.
 */
#include "platform/host/locked_bytes.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstring>

namespace zentrel::platform {
namespace {

TEST(LockedBytesTest, HoldsWhatFitsAndWipesWhatIsRemoved) {
  LockedBytes bytes(4);
  ASSERT_EQ(bytes.capacity(), 4u);
  for (uint8_t b : {1, 2, 3, 4}) EXPECT_TRUE(bytes.Append(b));
  EXPECT_FALSE(bytes.Append(5)) << "grew past its capacity";
  EXPECT_EQ(bytes.View(), std::string_view("\1\2\3\4", 4));
  // Taken before the removal, so the check below reads the very byte that held 4 although size()
  // has dropped to 3 by then.
  const uint8_t* last = bytes.data() + 3;
  bytes.RemoveLast();
  EXPECT_EQ(*last, 0) << "a removed byte stays in memory";
  EXPECT_EQ(bytes.size(), 3u);
  bytes.Clear();
  EXPECT_EQ(bytes.size(), 0u);
  // size() is 0 here, yet the storage behind data() is still there to be compared over its whole
  // capacity.
  EXPECT_EQ(std::memcmp(bytes.data(), "\0\0\0\0", 4), 0) << "cleared bytes stay in memory";
  bytes.Resize(9);
  EXPECT_EQ(bytes.size(), 4u) << "cut to the capacity";
}

// While a secret is held, a crash leaves no core file and the process is not dumpable;
// afterwards both are as they were, also when holders nest.
TEST(NoCoreDumpsTest, HeldWhileItLivesAndPutBackAfter) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &before), 0);
  // Measured and not assumed, since the value to be put back depends on how the test process was
  // started.
  const int dumpableBefore = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
  {
    const NoCoreDumps outer;
    {
      const NoCoreDumps inner;
      rlimit held{};
      ::getrlimit(RLIMIT_CORE, &held);
      EXPECT_EQ(held.rlim_cur, 0u);
      EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    }
    rlimit stillHeld{};
    ::getrlimit(RLIMIT_CORE, &stillHeld);
    EXPECT_EQ(stillHeld.rlim_cur, 0u) << "the inner holder let go for the outer one";
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  }
  rlimit after{};
  ::getrlimit(RLIMIT_CORE, &after);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
  EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), dumpableBefore);
}

}  // namespace
}  // namespace zentrel::platform
