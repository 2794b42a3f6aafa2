// The registry: one text file "registry.reg" in the system root, in the format of a
// Windows registry export:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Corvane\zentrel]
//   "Boot"=dword:00000003
//   "Zentrel32"="/opt/zentrel/zentrel"
//
// Key and value names match without regard to case. A store that regedit exported in
// UTF-16LE is read and written back in UTF-16LE. Every change is a read-modify-
// write under an exclusive flock of "registry.reg.lock", and the file is replaced
// atomically, so concurrent processes neither lose each other's changes nor see a
// half-written file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text_encoding.h"

namespace zentrel::platform {

enum class RegistryRoot { CurrentUser, LocalMachine };
constexpr RegistryRoot HKEY_CURRENT_USER = RegistryRoot::CurrentUser;
constexpr RegistryRoot HKEY_LOCAL_MACHINE = RegistryRoot::LocalMachine;

// subkey: backslash-separated path below the root, e.g. "Software\Corvane\zentrel".
// value: the value's name; "" is the key's default value.
bool RegGetDword(RegistryRoot root, const std::string& subkey, const std::string& value,
                 uint32_t* out);
bool RegSetDword(RegistryRoot root, const std::string& subkey, const std::string& value,
                 uint32_t data);
// Reads a DWORD counter and, when it is above 0, stores it decreased by 1, both under
// one lock of the store, so that processes starting together never spend one count
// twice. *before is the value read (0 when absent or not a DWORD). False when the
// store could not be read or written.
bool RegTakeFromDwordCounter(RegistryRoot root, const std::string& subkey, const std::string& value,
                             uint32_t* before);
bool RegGetString(RegistryRoot root, const std::string& subkey, const std::string& value,
                  std::string* out);
// False for text holding a line end or a NUL byte, which an export line cannot carry.
bool RegSetString(RegistryRoot root, const std::string& subkey, const std::string& value,
                  const std::string& data);
// False when the value was not there (or the store could not be written).
bool RegDeleteValue(RegistryRoot root, const std::string& subkey, const std::string& value);
bool RegKeyExists(RegistryRoot root, const std::string& subkey);
// Creates the key and every missing key above it; true when it exists afterwards.
bool RegCreateKey(RegistryRoot root, const std::string& subkey);

// SystemRoot() + "registry.reg".
std::string RegistryStorePath();

// The document model, for the store and for fuzzing the parser.
struct RegistryValue {
  enum class Kind { Dword, String, Other };
  std::string name;
  Kind kind = Kind::String;
  uint32_t dword = 0;
  std::string text;  // String: the text; Other: what follows '=' as written (hex: ...)
};

struct RegistryKey {
  std::string path;  // "HKEY_CURRENT_USER\Software\Corvane\zentrel"
  std::vector<RegistryValue> values;
};

struct RegistryDocument {
  std::vector<RegistryKey> keys;
  TextEncoding encoding = TextEncoding::Bytes;  // the file's: UTF-16 stays UTF-16
  RegistryKey* FindKey(std::string_view path);
  const RegistryKey* FindKey(std::string_view path) const;
};

// Lenient: lines it does not understand, keys outside the two roots and "[-...]"
// deletion entries are skipped; a later value of the same name replaces an earlier one.
// A file in UTF-16 (with its byte-order mark, as regedit exports) is read as text. The
// time grows linearly with the bytes.
RegistryDocument ParseRegistry(std::string_view bytes);
// The file bytes, in the document's encoding.
std::string FormatRegistry(const RegistryDocument& document);

}  // namespace zentrel::platform
