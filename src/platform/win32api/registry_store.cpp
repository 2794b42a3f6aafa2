/*
 * Keeps registry values for two roots in one text file, registry.reg, in the format regedit
 * exports. A read loads and parses the whole file and searches the resulting RegistryDocument,
 * without taking the lock. A write goes through ChangeStore, which holds a lock file while it
 * reads, parses, runs a callback on the document and writes the text back if the callback reports
 * a change. KeyPath turns a root and subkey into the path to search for; names and paths compare
 * without regard to case.
 */
#include "platform/win32api/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/text/ascii_case.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_lock.h"
#include "platform/files/system_root.h"
#include "platform/text/text_encoding.h"

namespace zentrel::platform {
namespace {

// The store holds a few values; one past this is refused by name, not read.
constexpr size_t kRegistryReadLimit = 1u << 20;

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kLineEnd = "\r\n";  // as regedit writes its exports
constexpr std::string_view kRootNames[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

bool StartsWithName(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The carriage return goes from the back only, which is what lets lines split at '\n' come from a
// file with "\r\n" ends.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The store holds one record per line, so a line end inside a name or text would split it when
// read back. The explicit length 3 makes the NUL part of the searched set; without it the literal
// would end there.
bool UnsafeText(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// "Software\\Corvane\\zentrel" below rootName, without empty levels; nullopt when a level
// is empty or holds a line end.
std::optional<std::string> KeyPath(std::string_view rootName, std::string_view subkey) {
  while (!subkey.empty() && subkey.front() == '\\') subkey.remove_prefix(1);
  while (!subkey.empty() && subkey.back() == '\\') subkey.remove_suffix(1);
  // The outer backslashes are gone by now, so a remaining double one means an empty level in the
  // middle: "a\\b" with two backslashes is refused, while "\a\b\" becomes root\a\b.
  if (UnsafeText(subkey) || subkey.find("\\\\") != std::string_view::npos) return std::nullopt;
  std::string path(rootName);
  if (!subkey.empty()) path.append("\\").append(subkey);
  return path;
}

// A key path as read from a file, with its root spelt the one way we write it.
std::optional<std::string> CanonicalPath(std::string_view path) {
  for (std::string_view root : kRootNames) {
    // The name must end where the root ends or go on with a backslash, so "HKEY_CURRENT_USERS"
    // does not pass for HKEY_CURRENT_USER. KeyPath strips the backslash that stays in front of the
    // rest.
    if (StartsWithName(path, root) && (path.size() == root.size() || path[root.size()] == '\\')) {
      return KeyPath(root, path.substr(root.size()));
    }
  }
  return std::nullopt;
}

std::string_view RootName(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? kRootNames[1] : kRootNames[0];
}

// Reads a quoted text with \\ and \" escapes starting at text[*at] == '"'; moves *at
// past the closing quote.
bool ReadQuoted(std::string_view text, size_t* at, std::string* out) {
  out->clear();
  for (size_t i = *at + 1; i < text.size(); ++i) {
    // A backslash before any other character is kept as it stands: \n in the file reads as a
    // backslash and an n. When no closing quote follows, the result is false and *at has not
    // moved, though out holds what was read.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
      out->push_back(text[++i]);
    } else if (text[i] == '"') {
      *at = i + 1;
      return true;
    } else {
      out->push_back(text[i]);
    }
  }
  return false;
}

// The inverse of ReadQuoted: C:\a is written as "C:\\a" and reads back as C:\a.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

bool ParseDword(std::string_view text, uint32_t* out) {
  // Eight hex digits fill 32 bits exactly, so the limit keeps the sum from overflowing. "0000001f"
  // gives 1 * 16 + 15 = 31; *out is written only when every digit is valid.
  if (text.empty() || text.size() > 8) return false;
  uint32_t number = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    number = number * 16 + static_cast<uint32_t>(digit);
  }
  *out = number;
  return true;
}

// Replaces a value in its place or appends a new one, so the order of the others in the file does
// not change.
void PutValue(RegistryKey* key, RegistryValue value) {
  for (RegistryValue& existing : key->values) {
    if (EqualsIgnoringCase(existing.name, value.name)) {
      value.name = std::move(existing.name);  // the stored spelling of the name stays
      existing = std::move(value);
      return;
    }
  }
  key->values.push_back(std::move(value));
}

// Parses one value line ("name"=... or @=...). False when it is not one.
bool ParseValueLine(std::string_view line, RegistryValue* value, bool* deletes) {
  size_t at = 0;
  *deletes = false;
  if (line.empty()) return false;
  if (line[0] == '@') {
    // An empty name stands for the key's default value; FormatRegistry writes it as @ again.
    value->name.clear();
    at = 1;
  } else if (line[0] != '"' || !ReadQuoted(line, &at, &value->name)) {
    return false;
  }
  std::string_view rest = Trim(line.substr(at));
  if (rest.empty() || rest[0] != '=') return false;
  rest = Trim(rest.substr(1));
  // An unquoted "-" asks for the value to be removed; a quoted one is an ordinary text.
  if (rest == "-") {
    *deletes = true;
    return true;
  }
  if (StartsWithName(rest, "dword:")) {
    value->kind = RegistryValue::Kind::Dword;
    return ParseDword(rest.substr(6), &value->dword);
  }
  if (!rest.empty() && rest[0] == '"') {
    size_t end = 0;
    value->kind = RegistryValue::Kind::String;
    // Text after the closing quote makes the whole line invalid, so that "a"="b"c is skipped
    // rather than cut short.
    return ReadQuoted(rest, &end, &value->text) && end == rest.size();
  }
  if (rest.empty()) return false;
  // Types not interpreted here, such as hex data, are kept as raw text, so that rewriting the
  // store does not lose them.
  value->kind = RegistryValue::Kind::Other;
  value->text.assign(rest);
  return true;
}

// Runs change on the stored document under the store's lock and writes the result
// back when change reports that it changed something.
bool ChangeStore(const std::function<bool(RegistryDocument&, bool* changed)>& change) {
  const std::string root = SystemRoot();
  const std::string lockPath = root + "registry.reg.lock";
  // The lock is taken before the read and held past the write. Otherwise two processes could start
  // from the same content and the later write would undo the earlier one.
  const int lock = TakeFileLock(lockPath, nullptr);
  if (lock < 0) return false;
  bool ok = true;
  {
    std::string bytes;
    const ReadResult read = ReadWholeFile(root + "registry.reg", &bytes, kRegistryReadLimit);
    ok = read != ReadResult::Failed;  // never replace a store we could not read
    if (ok) {
      RegistryDocument document = ParseRegistry(bytes);
      bool changed = false;
      ok = change(document, &changed);
      // An unchanged document is not written, and that still counts as success.
      if (ok && changed) ok = WriteFileAtomically(root + "registry.reg", FormatRegistry(document));
    }
  }
  ::close(lock);  // releases the flock
  return ok;
}

bool LoadStore(RegistryDocument* document) {
  std::string bytes;
  if (ReadWholeFile(RegistryStorePath(), &bytes, kRegistryReadLimit) == ReadResult::Failed) return false;
  *document = ParseRegistry(bytes);
  return true;
}

// The result points into document and is valid only until that key's values or the list of keys
// change.
const RegistryValue* FindValue(const RegistryDocument& document, const std::string& path,
                               const std::string& name) {
  const RegistryKey* key = document.FindKey(path);
  if (!key) return nullptr;
  for (const RegistryValue& value : key->values) {
    if (EqualsIgnoringCase(value.name, name)) return &value;
  }
  return nullptr;
}

// Creates the key when it is absent, then sets the value. A bad path or name is refused before the
// store is locked.
bool SetValue(RegistryRoot root, const std::string& subkey, RegistryValue value) {
  const std::optional<std::string> path = KeyPath(RootName(root), subkey);
  if (!path || UnsafeText(value.name)) return false;
  return ChangeStore([&](RegistryDocument& document, bool* changed) {
    RegistryKey* key = document.FindKey(*path);
    if (!key) {
      document.keys.push_back(RegistryKey{*path, {}});
      // The pointer is taken after the push, which may have moved the keys in memory.
      key = &document.keys.back();
    }
    for (const RegistryValue& existing : key->values) {
      // The name's spelling alone is no change: setting "COUNT" to what "Count" already holds
      // leaves the file as it is.
      if (EqualsIgnoringCase(existing.name, value.name) && existing.kind == value.kind &&
          existing.dword == value.dword && existing.text == value.text) {
        return true;  // already so
      }
    }
    PutValue(key, std::move(value));
    *changed = true;
    return true;
  });
}

}  // namespace

RegistryKey* RegistryDocument::FindKey(std::string_view path) {
  for (RegistryKey& key : keys) {
    if (EqualsIgnoringCase(key.path, path)) return &key;
  }
  return nullptr;
}

const RegistryKey* RegistryDocument::FindKey(std::string_view path) const {
  // The cast lets both forms share one search, which modifies nothing.
  return const_cast<RegistryDocument*>(this)->FindKey(path);
}

// Has no failure result: lines it does not recognise are skipped, and empty input gives a document
// without keys.
RegistryDocument ParseRegistry(std::string_view fileBytes) {
  RegistryDocument document;
  // regedit exports in UTF-16LE: read as text, and remembered so that the store is
  // written back in the encoding it had.
  const DecodedText decoded = DecodeText(fileBytes);
  document.encoding = decoded.encoding;
  std::string_view bytes = decoded.text;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);

  // Every lookup of the parse goes through a table, so that the time grows with the
  // bytes and not with the keys or values already read.
  std::unordered_map<std::string, size_t> keyIndex;  // folded path -> keys
  // Runs parallel to the document: slots[k] belongs to keys[k], and deleted[v] to its values[v].
  // Each push to one side needs its partner on the other, or the final pass reads the wrong marks.
  struct KeyValues {
    std::unordered_map<std::string, size_t> byName;  // folded name -> values
    std::vector<bool> deleted;
  };
  std::vector<KeyValues> slots;
  constexpr size_t kNoKey = SIZE_MAX;
  size_t current = kNoKey;

  size_t at = 0;
  // Moves at past the line it returns. The hex loop below calls it too, so continuation lines are
  // used up there and not parsed again as values.
  auto nextLine = [&]() {
    const size_t newline = bytes.find('\n', at);
    const size_t end = newline == std::string_view::npos ? bytes.size() : newline;
    std::string_view line = bytes.substr(at, end - at);
    at = newline == std::string_view::npos ? bytes.size() : newline + 1;
    return Trim(line);
  };
  while (at < bytes.size()) {
    std::string_view line = nextLine();
    if (line.empty()) continue;
    if (line[0] == '[') {
      // Reset first, so that the values under a header skipped below are dropped instead of
      // landing in the key before it.
      current = kNoKey;
      const size_t close = line.rfind(']');
      // "[]" has its bracket at 1 and names nothing; "[-" starts a request to delete a key, which
      // is not carried out here. The search for the bracket runs from the end, so a key name may
      // itself contain ']'.
      if (close == std::string_view::npos || close < 2 || line[1] == '-') continue;
      const std::optional<std::string> path = CanonicalPath(line.substr(1, close - 1));
      if (!path) continue;
      // A key that appears twice, in whatever case, is continued under its first entry. The size
      // is taken before the push and so is the new key's index.
      const auto [found, added] = keyIndex.try_emplace(FoldedName(*path), document.keys.size());
      if (added) {
        document.keys.push_back(RegistryKey{*path, {}});
        slots.emplace_back();
      }
      current = found->second;
      continue;
    }
    if (current == kNoKey) continue;
    RegistryValue value;
    bool deletes = false;
    if (!ParseValueLine(line, &value, &deletes)) continue;
    // A hex value may run over several lines, each but the last ending in '\'. Every
    // mark goes, also one the file ends with, and so do blanks before it: the value
    // must read the same once it is written back on one line. Only the end of the text
    // is trimmed, so that a long value is not copied once a line.
    if (value.kind == RegistryValue::Kind::Other && StartsWithName(value.text, "hex")) {
      std::string& text = value.text;
      for (;;) {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
        if (text.empty() || text.back() != '\\') break;
        // The lines "hex:01,\" and "02" join to "hex:01,02"; the loop then looks at the new end
        // for a further mark.
        text.pop_back();
        if (at < bytes.size()) text.append(nextLine());
      }
    }
    RegistryKey& key = document.keys[current];
    KeyValues& named = slots[current];
    const std::string folded = FoldedName(value.name);
    const auto existing = named.byName.find(folded);
    if (deletes) {
      if (existing != named.byName.end()) {
        // Only marked here, since erasing would shift the indexes held in byName. If the name
        // comes again later, it gets a new slot at the end.
        named.deleted[existing->second] = true;
        named.byName.erase(existing);
      }
    } else if (existing != named.byName.end()) {
      value.name = std::move(key.values[existing->second].name);  // the stored spelling of the name stays
      key.values[existing->second] = std::move(value);
    } else {
      named.byName.emplace(folded, key.values.size());
      key.values.push_back(std::move(value));
      named.deleted.push_back(false);
    }
  }
  // Closes the gaps left by deletions and keeps the order: of a (deleted), b, a, the entries b and
  // a move to 0 and 1 and the size becomes 2. The test before the move avoids moving a value onto
  // itself.
  for (size_t k = 0; k < document.keys.size(); ++k) {
    std::vector<RegistryValue>& values = document.keys[k].values;
    size_t kept = 0;
    for (size_t v = 0; v < values.size(); ++v) {
      if (slots[k].deleted[v]) continue;
      if (kept != v) values[kept] = std::move(values[v]);
      ++kept;
    }
    values.resize(kept);
  }
  return document;
}

// Writes the header, then each key with its values and a blank line after it, in document order.
// The result is encoded as the parsed file was.
std::string FormatRegistry(const RegistryDocument& document) {
  std::string out(kHeader);
  out.append(kLineEnd).append(kLineEnd);
  for (const RegistryKey& key : document.keys) {
    out.append("[").append(key.path).append("]").append(kLineEnd);
    for (const RegistryValue& value : key.values) {
      out.append(value.name.empty() ? std::string("@") : Quoted(value.name)).append("=");
      switch (value.kind) {
        case RegistryValue::Kind::Dword: {
          char number[16];
          // Always eight digits, so 31 becomes dword:0000001f; with the NUL that is 15 of the 16
          // bytes.
          std::snprintf(number, sizeof number, "dword:%08x", value.dword);
          out.append(number);
          break;
        }
        case RegistryValue::Kind::String: out.append(Quoted(value.text)); break;
        case RegistryValue::Kind::Other: out.append(value.text); break;
      }
      out.append(kLineEnd);
    }
    out.append(kLineEnd);
  }
  return EncodeText(DecodedText{document.encoding, std::move(out), {}});
}

std::string RegistryStorePath() { return SystemRoot() + "registry.reg"; }

// False covers a bad path, a null out, a failed read, a missing value and a value of another kind
// alike; *out is written only on success.
bool RegGetDword(RegistryRoot root, const std::string& subkey, const std::string& value,
                 uint32_t* out) {
  const std::optional<std::string> path = KeyPath(RootName(root), subkey);
  RegistryDocument document;
  if (!path || !out || !LoadStore(&document)) return false;
  const RegistryValue* found = FindValue(document, *path, value);
  if (!found || found->kind != RegistryValue::Kind::Dword) return false;
  *out = found->dword;
  return true;
}

bool RegSetDword(RegistryRoot root, const std::string& subkey, const std::string& value,
                 uint32_t data) {
  return SetValue(root, subkey, RegistryValue{value, RegistryValue::Kind::Dword, data, {}});
}

// Lowers a counter by one and reports what it held, all under one lock, so that two processes
// cannot take the same count. From 3 it gives *before = 3 and stores 2. A missing, zero or
// non-dword value gives true with *before = 0 and no write. When the result is false, *before must
// not be used: it may already hold the old count although the write failed.
bool RegTakeFromDwordCounter(RegistryRoot root, const std::string& subkey, const std::string& value,
                             uint32_t* before) {
  const std::optional<std::string> path = KeyPath(RootName(root), subkey);
  if (!path || !before || UnsafeText(value)) return false;
  *before = 0;
  return ChangeStore([&](RegistryDocument& document, bool* changed) {
    const RegistryValue* found = FindValue(document, *path, value);
    if (!found || found->kind != RegistryValue::Kind::Dword || found->dword == 0) return true;
    *before = found->dword;
    // FindKey cannot return null here, because found came from that same key. The count was copied
    // out first, as PutValue overwrites the value found points to.
    PutValue(document.FindKey(*path), RegistryValue{value, RegistryValue::Kind::Dword, *before - 1, {}});
    *changed = true;
    return true;
  });
}

bool RegGetString(RegistryRoot root, const std::string& subkey, const std::string& value,
                  std::string* out) {
  const std::optional<std::string> path = KeyPath(RootName(root), subkey);
  RegistryDocument document;
  if (!path || !out || !LoadStore(&document)) return false;
  const RegistryValue* found = FindValue(document, *path, value);
  if (!found || found->kind != RegistryValue::Kind::String) return false;
  *out = found->text;
  return true;
}

bool RegSetString(RegistryRoot root, const std::string& subkey, const std::string& value,
                  const std::string& data) {
  // Only the data is checked here; SetValue checks the path and the value's name.
  if (UnsafeText(data)) return false;
  return SetValue(root, subkey, RegistryValue{value, RegistryValue::Kind::String, 0, data});
}

bool RegDeleteValue(RegistryRoot root, const std::string& subkey, const std::string& value) {
  const std::optional<std::string> path = KeyPath(RootName(root), subkey);
  if (!path) return false;
  bool found = false;
  const bool ok = ChangeStore([&](RegistryDocument& document, bool* changed) {
    RegistryKey* key = document.FindKey(*path);
    if (key) {
      found = std::erase_if(key->values, [&](const RegistryValue& v) { return EqualsIgnoringCase(v.name, value); }) > 0;
    }
    *changed = found;
    return true;
  });
  // True only when a value was removed and the store written. The key stays, even with no values
  // left.
  return ok && found;
}

bool RegKeyExists(RegistryRoot root, const std::string& subkey) {
  const std::optional<std::string> path = KeyPath(RootName(root), subkey);
  RegistryDocument document;
  if (!path || !LoadStore(&document)) return false;
  // A root exists without being stored, but the store must have been readable to get this far.
  if (*path == RootName(root)) return true;
  // A key exists when it is stored or when a stored key lies below it.
  for (const RegistryKey& key : document.keys) {
    if (EqualsIgnoringCase(key.path, *path)) return true;
    // With only HKEY_CURRENT_USER\Software\App stored, Software exists too; "Soft" does not, since
    // the character after it is no backslash.
    if (key.path.size() > path->size() && key.path[path->size()] == '\\' &&
        EqualsIgnoringCase(std::string_view(key.path).substr(0, path->size()), *path)) {
      return true;
    }
  }
  return false;
}

bool RegCreateKey(RegistryRoot root, const std::string& subkey) {
  const std::optional<std::string> path = KeyPath(RootName(root), subkey);
  if (!path) return false;
  // The roots need no entry of their own, so the store is not touched.
  if (*path == RootName(root)) return true;
  return ChangeStore([&](RegistryDocument& document, bool* changed) {
    // Only the key itself is added, not its parents: RegKeyExists finds those through the stored
    // path. A key already there counts as success without a write.
    if (!document.FindKey(*path)) {
      document.keys.push_back(RegistryKey{*path, {}});
      *changed = true;
    }
    return true;
  });
}

}  // namespace zentrel::platform
