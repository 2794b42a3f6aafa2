// The one hexadecimal form of bytes: two lowercase digits a byte, high digit first.
#include "platform/text/hex_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zentrel::platform {
namespace {

TEST(HexTextTest, TwoLowercaseDigitsAByteHighFirst) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  };
  const Case cases[] = {
      {{}, ""},
      {{0x00}, "00"},
      {{0x0f, 0xf0}, "0ff0"},
      {{0xde, 0xad, 0xbe, 0xef}, "deadbeef"},
      {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}, "0123456789abcdef"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexText(c.bytes), c.text);
}

TEST(HexTextTest, EveryByteRoundTrips) {
  std::array<uint8_t, 256> all{};
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  const std::string text = HexText(all);
  ASSERT_EQ(text.size(), 512u);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(std::stoul(text.substr(i * 2, 2), nullptr, 16), i) << i;
  }
  std::string appended = "x";
  AppendHexByte(&appended, 0xa5);
  EXPECT_EQ(appended, "xa5");
}

}  // namespace
}  // namespace zentrel::platform
