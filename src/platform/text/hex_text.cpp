/*
 * Looks up one digit for the high four bits of each byte, then one for the low four: 0x0A gives
 * "0a".
 */
#include "platform/text/hex_text.h"

namespace zentrel::platform {

void AppendHexByte(std::string* text, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  *text += kDigits[byte >> 4];
  *text += kDigits[byte & 0x0F];
}

std::string HexText(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const uint8_t byte : bytes) AppendHexByte(&text, byte);
  return text;
}

}  // namespace zentrel::platform
