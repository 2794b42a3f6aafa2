/*
 * Picks base 10 or 16 from the prefix, then gathers digits left to right until the end or the
 * first bad one.
 */
#include "platform/text/number_text.h"

namespace zentrel::platform {

std::optional<uint64_t> ParseNumberText(std::string_view text, uint64_t max) {
  unsigned base = 10;
  // A bare "0x" is too short for this, so it stays decimal and fails at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Tested before multiplying: with max 255 and value 25, digit 5 passes (250 / 10 = 25), digit
    // 6 fails (249 / 10 = 24).
    if (value > (max - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

}  // namespace zentrel::platform
