#include "driver/kernel/machine_description.h"

#include "driver/kernel/contract_records.h"
#include "driver/kernel/fixed_text.h"

namespace zentrel::kernel {
namespace {

// A run of machine.ini's bytes.
struct Text {
  const char* at = nullptr;
  uint32_t length = 0;
};

bool ProfileBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool Blank(char c) { return ProfileBlank(c) || c == '\n'; }

Text Trimmed(Text text, bool (*blank)(char)) {
  while (text.length > 0 && blank(text.at[0])) {
    ++text.at;
    --text.length;
  }
  while (text.length > 0 && blank(text.at[text.length - 1])) --text.length;
  return text;
}

// Where in [from, to) of text the character c first stands; to when nowhere.
uint32_t Find(const char* text, uint32_t from, uint32_t to, char c) {
  while (from < to && text[from] != c) ++from;
  return from;
}

// The value of key in section as the profile calls read it: only the first section of
// that name is searched, names match without regard to case, blanks around names and
// values are dropped, one pair of the same quotes around the value is removed, and a
// NUL ends the value. False when the key has no value there.
bool ProfileValue(const char* bytes, uint32_t size, const char* section, const char* key, Text* value) {
  uint32_t at = size >= 3 && static_cast<uint8_t>(bytes[0]) == 0xEF && static_cast<uint8_t>(bytes[1]) == 0xBB &&
                        static_cast<uint8_t>(bytes[2]) == 0xBF
                    ? 3
                    : 0;
  bool inSection = false;
  bool sectionSeen = false;
  while (at < size) {
    uint32_t end = at;
    while (end < size && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    uint32_t next = end < size ? end + 1 : size;
    if (end < size && bytes[end] == '\r' && next < size && bytes[next] == '\n') ++next;
    const Text line = Trimmed(Text{bytes + at, end - at}, ProfileBlank);
    at = next;
    if (line.length == 0) continue;
    const uint32_t close = line.at[0] == '[' ? Find(line.at, 1, line.length, ']') : line.length;
    if (close < line.length) {
      if (inSection) return false;
      const Text name = Trimmed(Text{line.at + 1, close - 1}, ProfileBlank);
      inSection = !sectionSeen && SameName(name.at, name.length, section);
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection) continue;
    const uint32_t equals = Find(line.at, 0, line.length, '=');
    const Text name = Trimmed(Text{line.at, equals}, ProfileBlank);
    if (!SameName(name.at, name.length, key)) continue;
    if (equals == line.length) return false;
    Text found = Trimmed(Text{line.at + equals + 1, line.length - equals - 1}, ProfileBlank);
    if (found.length >= 2 && (found.at[0] == '"' || found.at[0] == '\'') && found.at[found.length - 1] == found.at[0]) {
      found = Text{found.at + 1, found.length - 2};
    }
    found.length = Find(found.at, 0, found.length, '\0');
    *value = found;
    return true;
  }
  return false;
}

class Lookup {
 public:
  Lookup(const char* bytes, uint32_t size) : bytes_(bytes), size_(size) {}

  bool Value(const char* section, const char* key, Text* value) const {
    return ProfileValue(bytes_, size_, section, key, value);
  }
  void Number(const char* section, const char* key, uint32_t* target, bool* present = nullptr) const {
    Text value;
    uint32_t number = 0;
    if (!Value(section, key, &value) || !ParseNumber(value.at, value.length, &number)) return;
    *target = number;
    if (present) *present = true;
  }
  void Byte(const char* section, const char* key, uint8_t* target, bool* present = nullptr) const {
    uint32_t number = 0x100;
    Number(section, key, &number);
    if (number > 0xFF) return;
    *target = static_cast<uint8_t>(number);
    if (present) *present = true;
  }
  // 1 or 0; anything else keeps the default.
  void Switch(const char* section, const char* key, bool* target) const {
    uint32_t number = 2;
    Number(section, key, &number);
    if (number <= 1) *target = number == 1;
  }

 private:
  const char* bytes_;
  uint32_t size_;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseDigest(Text text, Digest* digest) {
  text = Trimmed(text, Blank);
  if (text.length != 64) return false;
  for (uint32_t i = 0; i < 32; ++i) {
    const int high = HexDigit(text.at[2 * i]);
    const int low = HexDigit(text.at[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest->bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

// ROM names a file inside the machine folder: a path, or a stream of another file,
// would let a description make the driver read or replace any file.
bool PlainFileName(Text name) {
  if (name.length == 0 || name.length >= sizeof(MachineDescription{}.romFile)) return false;
  if ((name.length == 1 && name.at[0] == '.') || (name.length == 2 && name.at[0] == '.' && name.at[1] == '.')) {
    return false;
  }
  for (uint32_t i = 0; i < name.length; ++i) {
    const char c = name.at[i];
    if (c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

void AddFault(MachineDescription* description, Text title, uint32_t error) {
  title = Trimmed(title, [](char c) { return c == ' ' || c == '\t'; });
  // A title longer than any request's names none.
  if (title.length == 0 || title.length >= sizeof(FaultEntry{}.title)) return;
  for (uint32_t i = 0; i < description->faultCount; ++i) {
    FaultEntry& kept = description->faults[i];
    if (SameName(title.at, title.length, kept.title)) {
      kept.error = error;
      return;
    }
  }
  if (description->faultCount == MachineDescription::kMostFaults) return;
  FaultEntry& entry = description->faults[description->faultCount++];
  CopyText(entry.title, sizeof entry.title, title.at, title.length);
  entry.error = error;
}

// "Title[:error],...": an error number that is missing, 0 or not a number gives the
// default.
void ParseFaults(Text list, MachineDescription* description) {
  while (list.length > 0) {
    const uint32_t comma = Find(list.at, 0, list.length, ',');
    Text entry{list.at, comma};
    list = comma == list.length ? Text{} : Text{list.at + comma + 1, list.length - comma - 1};
    uint32_t error = kDefaultFaultError;
    const uint32_t colon = Find(entry.at, 0, entry.length, ':');
    if (colon < entry.length) {
      uint32_t number = 0;
      if (ParseNumber(entry.at + colon + 1, entry.length - colon - 1, &number) && number != 0) error = number;
      entry.length = colon;
    }
    AddFault(description, entry, error);
  }
}

}  // namespace

uint32_t MachineDescription::FaultFor(const char* title) const {
  for (uint32_t i = 0; i < faultCount; ++i) {
    if (SameName(title, TextLength(title), faults[i].title)) return faults[i].error;
  }
  return 0;
}

void ParseMachineDescription(const char* text, uint32_t size, MachineDescription* description) {
  const Lookup ini(text, size);
  MachineDescription& d = *description;
  Text value;
  if (ini.Value("MACHINE", "ROM", &value)) {
    const Text name = Trimmed(value, Blank);
    if (PlainFileName(name)) CopyText(d.romFile, sizeof d.romFile, name.at, name.length);
  }
  ini.Number("MACHINE", "PHYSICAL_ADDRESS", &d.physicalAddress, &d.hasPhysicalAddress);
  ini.Byte("MACHINE", "FLAGS", &d.flags, &d.hasFlags);
  if (ini.Value("MACHINE", "ROM_TYPE", &value)) CopyText(d.romType, sizeof d.romType, value.at, value.length);
  ini.Number("MACHINE", "F_SEGMENT", &d.fSegment);
  ini.Number("MACHINE", "LOCK_BIT_BASE", &d.lockBitBase, &d.hasLockBitBase);
  ini.Number("MACHINE", "ROM_INFO_EBX", &d.romInfoEbx);

  ini.Switch("FIRMWARE", "SUPPORTED", &d.supported);
  ini.Switch("FIRMWARE", "ROM_INFO", &d.romInfo);
  ini.Byte("FIRMWARE", "ROM_INFO_AH", &d.romInfoAh);
  ini.Switch("FIRMWARE", "ZSBI", &d.zsbi);
  ini.Switch("FIRMWARE", "BRAND", &d.brand);
  if (ini.Value("FIRMWARE", "SETUP_PASSWORD_SHA256", &value)) {
    d.setupPasswordSet = true;
    d.hasSetupDigest = ParseDigest(value, &d.setupDigest);
  }
  ini.Byte("FIRMWARE", "PROGRAM_AH", &d.programAh);

  if (ini.Value("FLASH", "BACKEND", &value)) {
    const Text backend = Trimmed(value, Blank);
    // Named exactly, as the Linux module names its back ends.
    const char* emulated = "emulated";
    d.emulatedBackend = backend.length == TextLength(emulated);
    for (uint32_t i = 0; d.emulatedBackend && i < backend.length; ++i) d.emulatedBackend = backend.at[i] == emulated[i];
  }

  if (ini.Value("FAULTS", "FAIL_REQUEST", &value)) ParseFaults(value, &d);
  ini.Number("FAULTS", "SERVICE_START_MS", &d.serviceStartMs);
  ini.Number("FAULTS", "PROGRAM_MS", &d.programMs);
  ini.Number("FAULTS", "CORRUPT_WRITE", &d.corruptWrite, &d.hasCorruptWrite);
  ini.Number("FAULTS", "CORRUPT_RESTORE", &d.corruptRestore, &d.hasCorruptRestore);
}

}  // namespace zentrel::kernel
