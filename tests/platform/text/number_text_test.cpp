// Numbers of machine.ini and the tools' command lines: decimal or 0x-hexadecimal, the
// whole text, within the caller's maximum.
#include "platform/text/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace zentrel::platform {
namespace {

TEST(NumberTextTest, WholeTextWithinTheMaximum) {
  struct Case {
    const char* text;
    uint64_t max;
    std::optional<uint64_t> value;
  };
  const Case cases[] = {
      {"0", UINT32_MAX, 0},
      {"65", 65, 65},
      {"66", 65, std::nullopt},
      {"0xFF", 0xFF, 0xFF},
      {"0x100", 0xFF, std::nullopt},
      {"0Xab", UINT32_MAX, 0xAB},
      {"4294967295", UINT32_MAX, 0xFFFFFFFF},
      {"4294967296", UINT32_MAX, std::nullopt},
      {"0xFFFFFFFFFFFFFFFF", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {" 17", UINT32_MAX, std::nullopt},  // blanks are the caller's to trim
      {"17 ", UINT32_MAX, std::nullopt},
      {"", UINT32_MAX, std::nullopt},
      {"0x", UINT32_MAX, std::nullopt},
      {"-1", UINT32_MAX, std::nullopt},
      {"+5", UINT32_MAX, std::nullopt},
      {"1a", UINT32_MAX, std::nullopt},
      {"0x1G", UINT32_MAX, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseNumberText(c.text, c.max), c.value);
  }
}

}  // namespace
}  // namespace zentrel::platform
