#include "ui/terminal/visible_text.h"

#include <cstdint>

#include "platform/text/hex_text.h"

namespace zentrel::ui {
namespace {

void AppendEscape(std::string* out, uint8_t byte) {
  *out += "\\x";
  platform::AppendHexByte(out, byte);
}

// Length of the valid UTF-8 sequence at text[at], 0 when none starts there. Overlong
// forms, surrogates and code points past U+10FFFF are not valid.
size_t Utf8Length(std::string_view text, size_t at, uint32_t* codePoint) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length;
  uint32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

}  // namespace

std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const uint8_t byte = static_cast<uint8_t>(text[at]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
        AppendEscape(&out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++at;
      continue;
    }
    uint32_t codePoint = 0;
    const size_t length = Utf8Length(text, at, &codePoint);
    if (length == 0 || (codePoint >= 0x80 && codePoint <= 0x9F)) {
      // A stray byte (0x9B is CSI on an 8-bit terminal) or a C1 control: every byte shown.
      const size_t bytes = length == 0 ? 1 : length;
      for (size_t i = 0; i < bytes; ++i) AppendEscape(&out, static_cast<uint8_t>(text[at + i]));
      at += bytes;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace zentrel::ui
