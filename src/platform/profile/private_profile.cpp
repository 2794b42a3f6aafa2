#include "platform/profile/private_profile.h"

#include <algorithm>
#include <cstring>

#include "platform/text/ascii_case.h"

namespace zentrel::platform {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t npos = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Shrinks [begin, end) of bytes to its part without blanks at either side. An all-blank
// range collapses to an empty range at its end.
void TrimRange(std::string_view bytes, size_t* begin, size_t* end) {
  while (*begin < *end && IsBlank(bytes[*begin])) ++*begin;
  while (*end > *begin && IsBlank(bytes[*end - 1])) --*end;
}

size_t BodyStart(std::string_view bytes) {
  return bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

// Reads the line that starts at start (start < bytes.size()).
ProfileLine ReadLine(std::string_view bytes, size_t start) {
  ProfileLine line;
  line.start = start;
  // CRLF, LF and a lone CR each end a line.
  const size_t lineBreak = bytes.find_first_of("\r\n", start);
  line.contentEnd = lineBreak == npos ? bytes.size() : lineBreak;
  line.end = lineBreak == npos ? bytes.size() : lineBreak + 1;
  if (lineBreak != npos && bytes[lineBreak] == '\r' && line.end < bytes.size() && bytes[line.end] == '\n') {
    ++line.end;
  }

  size_t begin = start;
  size_t end = line.contentEnd;
  TrimRange(bytes, &begin, &end);
  if (begin == end) return line;

  // A '[' without its ']' heads no section: the line is read as an entry.
  const size_t close = bytes[begin] == '[' ? bytes.substr(0, end).find(']', begin + 1) : npos;
  if (close != npos) {
    line.kind = ProfileLineKind::Section;
    size_t nameBegin = begin + 1;
    size_t nameEnd = close;
    TrimRange(bytes, &nameBegin, &nameEnd);
    line.nameStart = nameBegin;
    line.nameLength = nameEnd - nameBegin;
    return line;
  }

  line.kind = ProfileLineKind::Entry;
  const size_t equals = bytes.substr(0, end).find('=', begin);
  size_t nameEnd = equals == npos ? end : equals;
  size_t nameBegin = begin;
  TrimRange(bytes, &nameBegin, &nameEnd);
  line.nameStart = nameBegin;
  line.nameLength = nameEnd - nameBegin;
  if (equals != npos) {
    line.hasValue = true;
    size_t valueBegin = equals + 1;
    size_t valueEnd = end;
    TrimRange(bytes, &valueBegin, &valueEnd);
    line.valueStart = valueBegin;
    line.valueLength = valueEnd - valueBegin;
  }
  return line;
}

std::string_view NameOf(std::string_view bytes, const ProfileLine& line) {
  return bytes.substr(line.nameStart, line.nameLength);
}

// One pair of the same quote, double or single, around the whole value.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Whether the line has a line end of its own (a last line may have none).
bool EndsWithNewline(std::string_view bytes, const ProfileLine& line) {
  return line.end > line.contentEnd && (bytes[line.end - 1] == '\n' || bytes[line.end - 1] == '\r');
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != npos; }

}  // namespace

std::string_view ProfileDocument::Name(const ProfileLine& line) const {
  return NameOf(bytes, line);
}

std::string_view ProfileDocument::RawValue(const ProfileLine& line) const {
  return std::string_view(bytes).substr(line.valueStart, line.valueLength);
}

std::string_view ProfileDocument::Value(const ProfileLine& line) const {
  return Unquote(RawValue(line));
}

std::string_view ProfileDocument::LineEnding() const {
  const size_t lineBreak = bytes.find_first_of("\r\n", bodyStart);
  if (lineBreak == npos) return "\r\n";
  if (bytes[lineBreak] == '\n') return "\n";
  return lineBreak + 1 < bytes.size() && bytes[lineBreak + 1] == '\n' ? "\r\n" : "\r";
}

size_t ProfileDocument::FindSection(std::string_view section) const {
  const std::string_view wanted = Trim(section);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == ProfileLineKind::Section && EqualsIgnoringCase(Name(lines[i]), wanted)) return i;
  }
  return npos;
}

size_t ProfileDocument::SectionEnd(size_t sectionLine) const {
  size_t i = sectionLine + 1;
  while (i < lines.size() && lines[i].kind != ProfileLineKind::Section) ++i;
  return i;
}

size_t ProfileDocument::FindEntry(size_t sectionLine, std::string_view key) const {
  const std::string_view wanted = Trim(key);
  const size_t end = SectionEnd(sectionLine);
  for (size_t i = sectionLine + 1; i < end; ++i) {
    if (lines[i].kind == ProfileLineKind::Entry && EqualsIgnoringCase(Name(lines[i]), wanted)) return i;
  }
  return npos;
}

ProfileDocument ParseProfile(std::string_view bytes) {
  ProfileDocument document;
  document.bytes.assign(bytes.data(), bytes.size());
  document.bodyStart = BodyStart(bytes);
  for (size_t at = document.bodyStart; at < bytes.size();) {
    document.lines.push_back(ReadLine(bytes, at));
    at = document.lines.back().end;
  }
  return document;
}

std::optional<std::string_view> FindProfileValue(std::string_view bytes, std::string_view section,
                                                 std::string_view key) {
  const std::string_view wantedSection = Trim(section);
  const std::string_view wantedKey = Trim(key);
  bool inSection = false;
  bool sectionSeen = false;
  for (size_t at = BodyStart(bytes); at < bytes.size();) {
    const ProfileLine line = ReadLine(bytes, at);
    at = line.end;
    if (line.kind == ProfileLineKind::Section) {
      // Only the first section of a name counts; a later one of the same name is not
      // searched.
      if (inSection) return std::nullopt;
      inSection = !sectionSeen && EqualsIgnoringCase(NameOf(bytes, line), wantedSection);
      sectionSeen = sectionSeen || inSection;
    } else if (inSection && line.kind == ProfileLineKind::Entry &&
               EqualsIgnoringCase(NameOf(bytes, line), wantedKey)) {
      if (!line.hasValue) return std::nullopt;
      return Unquote(bytes.substr(line.valueStart, line.valueLength));
    }
  }
  return std::nullopt;
}

std::optional<std::string> EditProfile(std::string_view bytes, const char* section, const char* key,
                                       const char* value) {
  if (!section) return std::nullopt;
  // Line ends are looked for before trimming, which would drop a trailing CR.
  if (HasLineBreak(section) || (key && HasLineBreak(key))) return std::nullopt;
  const std::string_view sectionName = Trim(section);
  if (sectionName.find(']') != npos) return std::nullopt;
  const std::string_view keyName = key ? Trim(key) : std::string_view();
  if (key && (keyName.find('=') != npos || (!keyName.empty() && keyName.front() == '['))) {
    return std::nullopt;
  }
  if (value && HasLineBreak(value)) return std::nullopt;

  const ProfileDocument document = ParseProfile(bytes);
  const std::string_view eol = document.LineEnding();
  const std::string& old = document.bytes;
  const size_t sectionLine = document.FindSection(sectionName);

  auto splice = [&](size_t from, size_t to, std::string_view insert) {
    std::string result;
    result.reserve(old.size() + insert.size());
    result.append(old, 0, from).append(insert).append(old, to, npos);
    return result;
  };

  if (!key) {  // remove the section with everything up to the next one
    if (sectionLine == npos) return old;
    const size_t end = document.SectionEnd(sectionLine);
    const size_t to = end < document.lines.size() ? document.lines[end].start : old.size();
    return splice(document.lines[sectionLine].start, to, "");
  }

  const size_t entryLine = sectionLine == npos ? npos : document.FindEntry(sectionLine, keyName);
  if (!value) {  // remove the key's line
    if (entryLine == npos) return old;
    const ProfileLine& line = document.lines[entryLine];
    return splice(line.start, line.end, "");
  }

  if (entryLine != npos) {  // replace the value where it stands
    const ProfileLine& line = document.lines[entryLine];
    if (line.hasValue) return splice(line.valueStart, line.valueStart + line.valueLength, value);
    const size_t nameEnd = line.nameStart + line.nameLength;
    return splice(nameEnd, nameEnd, std::string("=") + value);
  }

  const std::string entry = std::string(keyName) + "=" + value + std::string(eol);
  if (sectionLine != npos) {
    // A new key goes after the section's last non-blank line, so that blank lines
    // separating it from the next section stay where they are.
    size_t last = sectionLine;
    const size_t end = document.SectionEnd(sectionLine);
    for (size_t i = sectionLine + 1; i < end; ++i) {
      if (document.lines[i].kind != ProfileLineKind::Blank) last = i;
    }
    const ProfileLine& line = document.lines[last];
    const bool ended = EndsWithNewline(old, line);
    return splice(line.end, line.end, (ended ? std::string() : std::string(eol)) + entry);
  }

  std::string addition;
  if (!document.lines.empty()) {
    const ProfileLine& line = document.lines.back();
    if (!EndsWithNewline(old, line)) addition += eol;
    if (line.kind != ProfileLineKind::Blank) addition += eol;
  }
  addition += "[" + std::string(sectionName) + "]" + std::string(eol) + entry;
  return old + addition;
}

}  // namespace zentrel::platform
