// The private profile reader and writer over any file bytes: the parsed document, the
// direct lookup and an edit must agree with each other, and the file's encoding (UTF-16
// by its mark, else the bytes as they are) goes back exactly as it came.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile/private_profile.h"
#include "platform/text/text_encoding.h"
#include "support/fuzz_check.h"

namespace {

using namespace zentrel::platform;
constexpr size_t npos = std::string_view::npos;

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Unquoted(std::string_view text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// A name as a C string carries it: up to its first NUL byte.
std::string CName(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// What a reader gets for section and key, by the document's own lookup.
std::optional<std::string_view> DocumentValue(const ProfileDocument& document, std::string_view section,
                                              std::string_view key) {
  const size_t sectionLine = document.FindSection(section);
  if (sectionLine == npos) return std::nullopt;
  const size_t entryLine = document.FindEntry(sectionLine, key);
  if (entryLine == npos || !document.lines[entryLine].hasValue) return std::nullopt;
  return document.Value(document.lines[entryLine]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view fileBytes(reinterpret_cast<const char*>(data), size);
  const DecodedText decoded = DecodeText(fileBytes);
  FUZZ_CHECK(EncodeText(decoded) == fileBytes);
  const std::string_view bytes = decoded.text;
  const ProfileDocument document = ParseProfile(bytes);

  // The lines cover the bytes after the byte-order mark, in order and without gaps.
  size_t at = document.bodyStart;
  for (const ProfileLine& line : document.lines) {
    FUZZ_CHECK(line.start == at && line.contentEnd <= line.end && line.end > line.start);
    at = line.end;
  }
  FUZZ_CHECK(at == (document.lines.empty() ? document.bodyStart : bytes.size()));

  // Every entry under a section header is found the same way by both lookups.
  std::string_view section;
  bool inSection = false;
  size_t checked = 0;
  std::string editSection = "Fuzz", editKey = "Key", editValue = "value";
  for (const ProfileLine& line : document.lines) {
    if (line.kind == ProfileLineKind::Section) {
      section = document.Name(line);
      inSection = true;
      editSection = CName(section);
    } else if (line.kind == ProfileLineKind::Entry && inSection && checked++ < 64) {
      const std::string_view key = document.Name(line);
      FUZZ_CHECK(FindProfileValue(bytes, section, key) == DocumentValue(document, section, key));
      editKey = CName(key);
      if (line.hasValue) editValue = CName(document.RawValue(line)) + "x";
    }
  }

  // An edit that is accepted is read back: the value without its blanks and quotes.
  const std::optional<std::string> edited =
      EditProfile(bytes, editSection.c_str(), editKey.c_str(), editValue.c_str());
  if (edited) {
    FUZZ_CHECK(FindProfileValue(*edited, editSection, editKey) == Unquoted(Trimmed(editValue)));
  }
  return 0;
}
