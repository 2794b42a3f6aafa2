#include "driver/flashrom_write_tally.h"

#include <cctype>

namespace zentrel::driver {
namespace {

// A hexadecimal number after "0x" at text[*at]; false when none is there.
bool HexAt(std::string_view text, size_t* at, uint64_t* value) {
  if (text.substr(*at, 2) != "0x") return false;
  size_t i = *at + 2;
  uint64_t number = 0;
  size_t digits = 0;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) && digits < 16; ++i, ++digits) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    number = number * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  if (digits == 0) return false;
  *at = i;
  *value = number;
  return true;
}

}  // namespace

void WriteTally::Add(std::string_view text) {
  size_t at = 0;
  while ((at = text.find("0x", at)) != std::string_view::npos) {
    size_t i = at;
    uint64_t start = 0;
    uint64_t end = 0;
    if (!HexAt(text, &i, &start) || i >= text.size() || text[i] != '-' || !HexAt(text, &++i, &end) ||
        i >= text.size() || text[i] != ':' || end < start) {
      at += 2;
      continue;
    }
    const uint64_t length = end - start + 1;
    bool erased = false;
    bool written = false;
    for (++i; i < text.size() && std::isupper(static_cast<unsigned char>(text[i])); ++i) {
      erased |= text[i] == 'E';
      written |= text[i] == 'W';
    }
    ++blocks;
    if (erased) {
      ++erasedBlocks;
      erasedBytes += length;
    }
    if (written) writtenBytes += length;
    at = i;
  }
}

}  // namespace zentrel::driver
