// The profile calls on Linux: our own reader and writer with the Windows rules
// (private_profile.cpp), the file found as Windows finds it and replaced atomically.
#include <algorithm>
#include <cstring>

#include "platform/files/atomic_file.h"
#include "platform/files/case_insensitive_path.h"
#include "platform/profile/private_profile.h"
#include "platform/text/text_encoding.h"
#include "platform/files/unchanged_file_cache.h"

namespace zentrel::platform {
namespace {

// A settings file is a few KiB; one past this is refused by name, not read.
constexpr size_t kProfileReadLimit = 1u << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The caller's copy of a value found (or of the default, its trailing blanks dropped).
uint32_t CopyValue(std::optional<std::string_view> found, const char* defaultValue, char* buffer,
                   uint32_t bufferSize) {
  std::string_view text = defaultValue ? std::string_view(defaultValue) : std::string_view();
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);  // only trailing ones
  if (found) text = *found;
  // The caller gets a C string: a NUL byte inside the value ends it.
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  const size_t count = std::min<size_t>(text.size(), bufferSize - 1);
  if (count > 0) std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<uint32_t>(count);
}

}  // namespace

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* buffer, uint32_t bufferSize, const std::string& path) {
  if (!buffer || bufferSize == 0) return 0;
  std::string bytes;
  DecodedText decoded;
  std::optional<std::string_view> found;
  if (section && key) {
    // A run reads its settings key by key: the file is found and read once while it
    // stays unchanged (the name as written is the one found first, as below).
    bool read = KeptFileIfUnchanged(path, &bytes);
    if (!read) {
      const ResolvedPath resolved = ResolvePathIgnoringCase(path);
      read = resolved.lookup == PathLookup::Found &&
             ReadWholeFileUnlessUnchanged(resolved.path, &bytes, kProfileReadLimit) == ReadResult::Ok;
    }
    if (read) {
      decoded = DecodeText(bytes);
      found = FindProfileValue(decoded.text, section, key);
    }
  }
  return CopyValue(found, defaultValue, buffer, bufferSize);
}

ProfileSnapshot::ProfileSnapshot(const std::string& path) : path_(path) {
  const ResolvedPath resolved = ResolvePathIgnoringCase(path);
  std::string bytes;
  if (resolved.lookup == PathLookup::Found && ReadWholeFile(resolved.path, &bytes, kProfileReadLimit) == ReadResult::Ok) {
    found_ = true;
    text_ = DecodeText(bytes).text;
  }
}

uint32_t ProfileSnapshot::GetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                    uint32_t bufferSize) const {
  if (!buffer || bufferSize == 0) return 0;
  std::optional<std::string_view> found;
  if (found_ && section && key) found = FindProfileValue(text_, section, key);
  return CopyValue(found, defaultValue, buffer, bufferSize);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const std::string& path) {
  // The file of that name in any case is the one written; several are not guessed at.
  const ResolvedPath resolved = ResolvePathIgnoringCase(path);
  if (resolved.lookup == PathLookup::Ambiguous) return false;
  std::string bytes;
  const ReadResult read = ReadWholeFile(resolved.path, &bytes, kProfileReadLimit);
  // A file that exists but cannot be read is never overwritten.
  if (read == ReadResult::Failed) return false;
  DecodedText decoded = DecodeText(bytes);
  const std::optional<std::string> edited = EditProfile(decoded.text, section, key, value);
  if (!edited) return false;
  if (read == ReadResult::Ok && *edited == decoded.text) return true;
  if (read == ReadResult::Missing && edited->empty()) return true;  // nothing to remove
  // Back in the encoding the file had: a UTF-16 file stays UTF-16.
  decoded.text = *edited;
  return WriteFileAtomically(resolved.path, EncodeText(decoded));
}

}  // namespace zentrel::platform
