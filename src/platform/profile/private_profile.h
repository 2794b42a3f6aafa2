// Private profile (INI) files with the behaviour programs written for Windows expect:
// section and key names match without regard to case, blanks around names and values
// are dropped, one pair of surrounding double or single quotes is removed from a value,
// a value is cut to the caller's buffer, and a missing file, section or key gives the
// default. CRLF, LF and a lone CR each end a line; a line that starts with '[' but has
// no ']' heads no section. The file's name is looked up without regard to case where
// it does not exist as written, and a file saved as UTF-16 (with its byte-order mark)
// is read as text and written back in UTF-16. Writing creates the file, section or
// key, replaces a value in place and keeps every other line with its line end; the
// file is replaced atomically.
//
// Any bytes give a defined result: binary data, NUL bytes, very long lines, a last line
// without a line end, a UTF-8 byte-order mark before the first section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrel::platform {

enum class ProfileLineKind { Blank, Section, Entry };

// One line of a profile, as offsets into the document's bytes.
struct ProfileLine {
  ProfileLineKind kind = ProfileLineKind::Blank;
  size_t start = 0;       // first byte of the line
  size_t contentEnd = 0;  // end of its text, before the line end
  size_t end = 0;         // after the line end (== contentEnd on a last line without one)
  size_t nameStart = 0;   // section or key name, blanks dropped
  size_t nameLength = 0;
  bool hasValue = false;  // an entry with '='; a line without one is a key with no value
  size_t valueStart = 0;  // the value, blanks dropped, quotes still on
  size_t valueLength = 0;
};

struct ProfileDocument {
  std::string bytes;
  size_t bodyStart = 0;  // past a UTF-8 byte-order mark
  std::vector<ProfileLine> lines;

  std::string_view Name(const ProfileLine& line) const;
  std::string_view RawValue(const ProfileLine& line) const;
  // The value as a reader gets it: one pair of surrounding double or single quotes removed.
  std::string_view Value(const ProfileLine& line) const;
  // The line end new lines get: that of the file's first line (CRLF, LF or CR), else CRLF.
  std::string_view LineEnding() const;
  // Index of the first section header of that name; npos when there is none.
  size_t FindSection(std::string_view section) const;
  // Index of the first entry of that name in the section whose header is at
  // sectionLine; npos when there is none.
  size_t FindEntry(size_t sectionLine, std::string_view key) const;
  // One past the last line of the section whose header is at sectionLine.
  size_t SectionEnd(size_t sectionLine) const;
};

// The pure parser, also the fuzzing entry.
ProfileDocument ParseProfile(std::string_view bytes);

// The value a reader gets for section and key, without reading the whole document
// into lines; nullopt when the section or key is missing or the key has no '='. Only
// the first section of a name is searched, and its first entry of the key's name.
std::optional<std::string_view> FindProfileValue(std::string_view bytes, std::string_view section,
                                                 std::string_view key);

// Copies the value (or defaultValue, null meaning "", its trailing blanks dropped)
// into buffer, cut to bufferSize - 1 characters and at a NUL byte, and terminates it.
// Returns the number of characters copied. Null section or key gives the default
// (section and key lists are not offered).
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* buffer, uint32_t bufferSize, const std::string& path);

// A profile read once for many keys asked in a row (a run's settings at start-up): the
// file found and decoded as GetPrivateProfileStringA finds and decodes it, once, and
// every key answered from those bytes by the same rules. Where the system reads the
// profile itself, each key is asked of it.
class ProfileSnapshot {
 public:
  explicit ProfileSnapshot(const std::string& path);
  // As GetPrivateProfileStringA(section, key, defaultValue, buffer, bufferSize, path).
  uint32_t GetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                     uint32_t bufferSize) const;

 private:
  std::string path_;
  bool found_ = false;
  std::string text_;  // the decoded profile, when found
};

// Sets key to value in section. A null value removes the key, a null key the whole
// section. False when the file cannot be read or replaced, or when a name or the value
// would break the file's lines (a line end, '=' in a key, ']' in a section name, a key
// beginning with '[').
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const std::string& path);

// The pure editing step behind WritePrivateProfileStringA: the new file bytes, or
// nullopt when the arguments are refused.
std::optional<std::string> EditProfile(std::string_view bytes, const char* section, const char* key,
                                       const char* value);

}  // namespace zentrel::platform
