/*
 * Pins down what VisibleText makes of raw bytes: control characters and bytes that are not valid
 * UTF-8 become a backslash, an x and two lower-case hex digits, while line ends, tabs and valid
 * UTF-8 text pass through. One test compares exact results, the other feeds in a dense mix of byte
 * pairs and checks only that no control character is left.
 */
#include "ui/terminal/visible_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentrel::ui {
namespace {

struct VisibleCase {
  const char* name;
  std::string text;
  std::string shown;
};

TEST(VisibleTextTest, ControlCharactersBecomeEscapesAndTextStays) {
  // The split literals keep the digits after them out of the hex escape, and the explicit length 5
  // keeps the NUL. A backslash is not doubled, so the result cannot be turned back into the input
  // for certain.
  const std::vector<VisibleCase> cases = {
      {"plain", "BIOS Version : V1.20", "BIOS Version : V1.20"},
      {"line end and tab stay", "a\tb\nc", "a\tb\nc"},
      {"escape sequence", "\x1b[2J\x1b]0;t\x07", "\\x1b[2J\\x1b]0;t\\x07"},
      {"carriage return, backspace, NUL", std::string("a\r\b\0z", 5), "a\\x0d\\x08\\x00z"},
      {"DEL", "x\x7f", "x\\x7f"},
      {"8-bit CSI alone", "\x9b" "31m", "\\x9b31m"},
      {"C1 control as UTF-8", "\xc2\x9b" "1m", "\\xc2\\x9b1m"},
      {"UTF-8 kept", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"Latin-1 byte", "caf\xe9", "caf\\xe9"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"cut sequence at the end", "a\xe2\x82", "a\\xe2\\x82"},
      {"backslash kept", "\\\\.\\flash", "\\\\.\\flash"},
      {"empty", "", ""},
  };
  for (const VisibleCase& c : cases) EXPECT_EQ(VisibleText(c.text), c.shown) << c.name;
}

// Whatever the bytes, no control character survives.
TEST(VisibleTextTest, NoByteSequenceLeavesAControlCharacter) {
  std::string all;
  for (int a = 0; a < 256; ++a) {
    // These second bytes include the ends of the continuation range, 0x80 and 0xbf, and two lead
    // bytes. In one long string, pairs also meet their neighbours.
    for (int b : {0x00, 0x1b, 0x41, 0x80, 0x9b, 0xbf, 0xc2, 0xe2}) {
      all += static_cast<char>(a);
      all += static_cast<char>(b);
    }
  }
  const std::string shown = VisibleText(all);
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    ASSERT_FALSE((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f) << "at " << i;
    if (byte == 0xc2 && i + 1 < shown.size()) {
      const auto next = static_cast<unsigned char>(shown[i + 1]);
      ASSERT_FALSE(next >= 0x80 && next <= 0x9f) << "a C1 control at " << i;
    }
    // Such a byte may stand only right after a lead byte, as in 0xc3 0x80. The mix holds no longer
    // valid sequence, so looking one byte back is enough.
    ASSERT_FALSE(byte >= 0x80 && byte <= 0x9f && (i == 0 || static_cast<unsigned char>(shown[i - 1]) < 0xc0))
        << "a stray 8-bit control at " << i;
  }
}

}  // namespace
}  // namespace zentrel::ui
