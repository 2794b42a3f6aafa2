#include "tools/password_keys.h"

#include <cstring>

#include "flash/update_backup.h"

namespace zentrel::tools {
namespace {

constexpr size_t kMaxKeys = 8;

// The rows of a US keyboard, unshifted and shifted, from the scan code of the first key.
struct KeyRow {
  uint8_t firstScanCode;
  const char* plain;
  const char* shifted;
};
// Codes rise by one along a row, and both strings of a row must stay aligned index by index. The
// backslash can lead the z row because its code 0x2B comes just before 0x2C.
constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// The virtual-key code Windows gives the key of a scan code (US layout): letters and
// digits their upper-case character, the punctuation keys their OEM codes.
uint8_t VirtualKeyOf(char plain) {
  if (plain >= '0' && plain <= '9') return static_cast<uint8_t>(plain);
  if (plain >= 'a' && plain <= 'z') return static_cast<uint8_t>(plain - 'a' + 'A');
  switch (plain) {
    case ' ': return 0x20;
    case ';': return 0xBA;
    case '=': return 0xBB;
    case ',': return 0xBC;
    case '-': return 0xBD;
    case '.': return 0xBE;
    case '/': return 0xBF;
    case '`': return 0xC0;
    case '[': return 0xDB;
    case '\\': return 0xDC;
    case ']': return 0xDD;
    case '\'': return 0xDE;
    default: return 0;
  }
}

// The unshifted character of the key that types c.
std::optional<char> PlainKeyOf(char c) {
  for (const KeyRow& row : kRows) {
    // strchr also matches the terminating zero, so a zero character has to be ruled out
    // separately.
    if (c && std::strchr(row.plain, c)) return c;
    if (const char* at = std::strchr(row.shifted, c); at && c) return row.plain[at - row.shifted];
  }
  return std::nullopt;
}

bool LetterOrDigitKey(uint8_t vk) { return (vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A) || vk == 0x3B; }

bool BrandKey(uint8_t vk) {
  return (vk >= 0x20 && vk <= 0x28) || (vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A) ||
         (vk >= 0xBA && vk <= 0xBF) || (vk >= 0xDB && vk <= 0xDE) || vk == 0x3B || vk == 0xC0 ||
         vk == 0x0C || vk == 0x2D || vk == 0x2E || vk == 0x6D;
}

}  // namespace

std::optional<uint8_t> ScanCodeOf(char c) {
  for (const KeyRow& row : kRows) {
    for (const char* keys : {row.plain, row.shifted}) {
      if (const char* at = std::strchr(keys, c); at && c) {
        // For 'D' the match is at index 2 of the row from 0x1E, which gives 0x20.
        return static_cast<uint8_t>(row.firstScanCode + (at - keys));
      }
    }
  }
  return std::nullopt;
}

std::vector<uint8_t> RecordedPasswordKeys(std::string_view typed, uint32_t romFlags, bool brand) {
  const bool characterMode = (romFlags & 0x10) && !brand;
  std::vector<uint8_t> keys;
  for (char c : typed) {
    // Only recorded keys count towards the limit; dropped characters before them use up no room.
    if (keys.size() >= kMaxKeys) break;
    if (characterMode) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == ';') keys.push_back(static_cast<uint8_t>(c));
      continue;
    }
    const auto scanCode = ScanCodeOf(c);
    const auto plain = PlainKeyOf(c);
    if (!scanCode || !plain) continue;
    const uint8_t vk = VirtualKeyOf(*plain);
    // A '-' has the virtual-key code 0xBD, so it is recorded as 0x0C on a brand machine with bit
    // 0x10 set and dropped when the bit is clear.
    if ((romFlags & 0x10) ? BrandKey(vk) : LetterOrDigitKey(vk)) keys.push_back(*scanCode);
  }
  return keys;
}

std::string Sha256Hex(const std::vector<uint8_t>& bytes) { return zentrel::Sha256Hex(bytes.data(), bytes.size()); }

}  // namespace zentrel::tools
