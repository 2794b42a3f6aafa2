#include "platform/trust/pem_block.h"

#include <string>

namespace zentrel::platform {
namespace {

constexpr std::string_view kDashes = "-----";

// The next line of text from *at on, without its line end and trailing blanks; false
// at the end of the text.
bool NextLine(std::string_view text, size_t* at, std::string_view* line) {
  if (*at >= text.size()) return false;
  size_t end = text.find('\n', *at);
  if (end == std::string_view::npos) end = text.size();
  std::string_view found = text.substr(*at, end - *at);
  while (!found.empty() && (found.back() == '\r' || found.back() == ' ' || found.back() == '\t')) {
    found.remove_suffix(1);
  }
  *line = found;
  *at = end + 1;
  return true;
}

// The label of a "-----BEGIN <label>-----" line; none for any other line.
std::optional<std::string_view> BeginLabel(std::string_view line) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  if (line.size() < kBegin.size() + kDashes.size() || line.substr(0, kBegin.size()) != kBegin ||
      line.substr(line.size() - kDashes.size()) != kDashes) {
    return std::nullopt;
  }
  return line.substr(kBegin.size(), line.size() - kBegin.size() - kDashes.size());
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text) {
  std::vector<uint8_t> out;
  uint32_t group = 0;
  int inGroup = 0;
  int padding = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      if (padding > 2 || inGroup + padding > 4 || inGroup < 2) return std::nullopt;
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0 || padding > 0) return std::nullopt;  // nothing may follow the padding
    group = (group << 6) | static_cast<uint32_t>(value);
    if (++inGroup == 4) {
      out.push_back(static_cast<uint8_t>(group >> 16));
      out.push_back(static_cast<uint8_t>(group >> 8));
      out.push_back(static_cast<uint8_t>(group));
      group = 0;
      inGroup = 0;
    }
  }
  if (padding > 0) {
    if (inGroup + padding != 4) return std::nullopt;
    group <<= 6 * padding;
    out.push_back(static_cast<uint8_t>(group >> 16));
    if (inGroup == 3) out.push_back(static_cast<uint8_t>(group >> 8));
  } else if (inGroup != 0) {
    return std::nullopt;  // a last group must be whole or padded
  }
  return out;
}

std::optional<std::vector<uint8_t>> PemBlock(std::string_view text, std::string_view label) {
  size_t at = 0;
  std::string_view line;
  while (NextLine(text, &at, &line)) {
    const std::optional<std::string_view> begin = BeginLabel(line);
    if (!begin || *begin != label) continue;
    const std::string end = "-----END " + std::string(label) + std::string(kDashes);
    const size_t bodyStart = at;
    size_t bodyEnd = at;
    while (true) {
      const size_t lineStart = at;
      if (!NextLine(text, &at, &line)) return std::nullopt;  // no END line
      if (line == end) {
        bodyEnd = lineStart;
        break;
      }
      // Headers (an encrypted key's "Proc-Type:") or another block's lines: not a key
      // this program can read.
      if (line.find(':') != std::string_view::npos || line.substr(0, kDashes.size()) == kDashes) {
        return std::nullopt;
      }
    }
    return DecodeBase64(text.substr(bodyStart, bodyEnd - bodyStart));
  }
  return std::nullopt;
}

}  // namespace zentrel::platform
