#include "platform/text/text_encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zentrel::platform {
namespace {

using namespace std::string_literals;

TEST(TextEncoding, Utf16IsKnownByItsMark) {
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"8-bit", "[S]\r\nA=1\r\n", TextEncoding::Bytes, "[S]\r\nA=1\r\n"},
      {"UTF-8 with its mark stays bytes", "\xEF\xBB\xBF" "A", TextEncoding::Bytes, "\xEF\xBB\xBF" "A"},
      {"UTF-16LE", "\xFF\xFE" "A\0=\0" "1\0"s, TextEncoding::Utf16Le, "A=1"},
      {"UTF-16BE", "\xFE\xFF\0A\0=\0" "1"s, TextEncoding::Utf16Be, "A=1"},
      {"only the mark", "\xFF\xFE", TextEncoding::Utf16Le, ""},
      {"beyond ASCII", "\xFF\xFE\xE4\0\xAC\x20\x3D\xD8\x00\xDE"s, TextEncoding::Utf16Le,
       "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a lone surrogate keeps its form", "\xFF\xFE\x00\xD8" "A\0"s, TextEncoding::Utf16Le, "\xED\xA0\x80" "A"},
      {"an odd last byte", "\xFF\xFE" "A\0" "B"s, TextEncoding::Utf16Le, "A"},
      {"no mark: UTF-16 without one is read as bytes", "A\0=\0"s, TextEncoding::Bytes, "A\0=\0"s},
  };
  for (const Case& c : cases) {
    const DecodedText decoded = DecodeText(c.bytes);
    EXPECT_EQ(decoded.encoding, c.encoding) << c.name;
    EXPECT_EQ(decoded.text, c.text) << c.name;
    EXPECT_EQ(EncodeText(decoded), c.bytes) << c.name << ": written back as it came";
  }
}

TEST(TextEncoding, TextThatIsNoUtf8BecomesReplacementCharacters) {
  DecodedText text{TextEncoding::Utf16Le, "A\xFF\xC3", ""};
  EXPECT_EQ(EncodeText(text), "\xFF\xFE" "A\0\xFD\xFF\xFD\xFF"s);
  text.encoding = TextEncoding::Utf16Be;
  text.text = "\xF0\x9F\x98\x80";
  EXPECT_EQ(EncodeText(text), "\xFE\xFF\xD8\x3D\xDE\x00"s);
}

// Any bytes behind either mark go back exactly as they came.
TEST(TextEncoding, RandomUtf16RoundTrips) {
  std::mt19937 random(16);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = round % 2 ? "\xFF\xFE" : "\xFE\xFF";
    for (int i = static_cast<int>(random() % 64); i > 0; --i) {
      bytes += static_cast<char>(random() % 3 == 0 ? 0xD8 + random() % 8 : random());
    }
    ASSERT_EQ(EncodeText(DecodeText(bytes)), bytes) << round;
  }
}

}  // namespace
}  // namespace zentrel::platform
