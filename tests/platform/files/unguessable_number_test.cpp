// The numbers in temporary file names and run ids: different every time, so that two
// writers, or two runs, never meet at one name.
#include "platform/files/unguessable_number.h"

#include <gtest/gtest.h>

#include <set>

namespace zentrel::platform {
namespace {

TEST(UnguessableNumberTest, RepeatsNothingAndUsesEveryBit) {
  std::set<uint32_t> seen;
  uint32_t ored = 0;
  for (int i = 0; i < 256; ++i) {
    const uint32_t number = UnguessableNumber();
    seen.insert(number);
    ored |= number;
  }
  // 256 draws of 32 bits meet with a chance of about 1 in 130,000.
  EXPECT_GE(seen.size(), 255u);
  EXPECT_EQ(ored, 0xFFFFFFFFu) << "a bit that is never set is no random bit";
}

}  // namespace
}  // namespace zentrel::platform
