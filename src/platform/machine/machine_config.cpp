#include "platform/machine/machine_config.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/text/ascii_case.h"
#include "platform/files/atomic_file.h"
#include "platform/machine/machine_folder.h"
#include "platform/modules/module_path.h"
#include "platform/text/number_text.h"
#include "platform/profile/private_profile.h"
#include "platform/files/unchanged_file_cache.h"

namespace zentrel::platform {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads values the way GetPrivateProfileStringA hands them over (a NUL ends a value),
// but tells a missing key from an empty one.
class Lookup {
 public:
  explicit Lookup(std::string_view text) : text_(text) {}

  std::optional<std::string_view> Text(const char* section, const char* key) const {
    std::optional<std::string_view> value = FindProfileValue(text_, section, key);
    if (value) value = value->substr(0, value->find('\0'));
    return value;
  }

  void Number(const char* section, const char* key, uint32_t* target) const {
    if (auto value = Text(section, key)) {
      if (auto number = ParseMachineNumber(*value)) *target = *number;
    }
  }

  void OptionalNumber(const char* section, const char* key, std::optional<uint32_t>* target) const {
    if (auto value = Text(section, key)) {
      if (auto number = ParseMachineNumber(*value)) *target = *number;
    }
  }

  void OptionalByte(const char* section, const char* key, std::optional<uint8_t>* target) const {
    uint32_t number = 0x100;
    Number(section, key, &number);
    if (number <= 0xFF) *target = static_cast<uint8_t>(number);
  }

  void Byte(const char* section, const char* key, uint8_t* target) const {
    uint32_t number = 0x100;
    Number(section, key, &number);
    if (number <= 0xFF) *target = static_cast<uint8_t>(number);
  }

  // 1 or 0; anything else keeps the default.
  void Switch(const char* section, const char* key, bool* target) const {
    if (auto value = Text(section, key)) {
      if (auto number = ParseMachineNumber(*value); number && *number <= 1) *target = *number == 1;
    }
  }

  void String(const char* section, const char* key, std::string* target) const {
    if (auto value = Text(section, key)) *target = std::string(*value);
  }

 private:
  std::string_view text_;
};

// ROM names a file inside the machine folder: a path would let a description make
// the driver read or replace any file.
bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos;
}

std::optional<std::array<uint8_t, 32>> ParseDigest(std::string_view text) {
  text = TrimBlanks(text);
  std::array<uint8_t, 32> digest{};
  if (text.size() != digest.size() * 2) return std::nullopt;
  for (size_t i = 0; i < digest.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return digest;
}

}  // namespace

std::optional<uint32_t> ParseMachineNumber(std::string_view text) {
  const std::optional<uint64_t> number = ParseNumberText(TrimBlanks(text), 0xFFFFFFFFu);
  if (!number) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

std::string MachineIniPath(const std::string& machineFolder) {
  std::string path = machineFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kMachineIniName;
}

MachineConfig ParseMachineConfig(std::string_view text) {
  const Lookup ini(text);
  MachineConfig config;

  if (auto rom = ini.Text("MACHINE", "ROM"); rom && IsPlainFileName(TrimBlanks(*rom))) {
    config.romFile = std::string(TrimBlanks(*rom));
  }
  ini.OptionalNumber("MACHINE", "PHYSICAL_ADDRESS", &config.physicalAddress);
  ini.OptionalByte("MACHINE", "FLAGS", &config.flags);
  ini.String("MACHINE", "ROM_TYPE", &config.romType);
  ini.Number("MACHINE", "F_SEGMENT", &config.fSegment);
  ini.OptionalNumber("MACHINE", "LOCK_BIT_BASE", &config.lockBitBase);
  ini.Number("MACHINE", "ROM_INFO_EBX", &config.romInfoEbx);
  if (auto platform = ini.Text("MACHINE", "PLATFORM")) {
    const std::string_view name = TrimBlanks(*platform);
    if (EqualsIgnoringCase(name, "9x")) config.platform = MachinePlatform::Windows9x;
    if (EqualsIgnoringCase(name, "NT")) config.platform = MachinePlatform::Nt;
  }

  ini.Switch("FIRMWARE", "SUPPORTED", &config.supported);
  ini.Switch("FIRMWARE", "ROM_INFO", &config.romInfo);
  ini.Byte("FIRMWARE", "ROM_INFO_AH", &config.romInfoAh);
  ini.Switch("FIRMWARE", "ZSBI", &config.zsbi);
  ini.Switch("FIRMWARE", "BRAND", &config.brand);
  if (auto digest = ini.Text("FIRMWARE", "SETUP_PASSWORD_SHA256")) {
    config.setupPasswordSet = true;
    config.setupPasswordSha256 = ParseDigest(*digest);
  }
  ini.Byte("FIRMWARE", "PROGRAM_AH", &config.programAh);

  ini.Byte("POWER", "AC_LINE", &config.acLine);
  ini.Byte("POWER", "BATTERY_PERCENT", &config.batteryPercent);
  ini.Byte("POWER", "BATTERY_FLAG", &config.batteryFlag);

  ini.String("SMBIOS", "BIOS_VERSION", &config.biosVersion);

  if (auto backend = ini.Text("FLASH", "BACKEND")) config.flashBackend = std::string(TrimBlanks(*backend));
  ini.String("FLASH", "PROGRAMMER", &config.programmer);
  ini.String("FLASH", "CHIP", &config.chip);
  ini.String("FLASH", "REGION", &config.region);
  ini.OptionalNumber("FLASH", "SIZE", &config.flashSize);

  ini.String("FAULTS", "FAIL_REQUEST", &config.failRequest);
  ini.Number("FAULTS", "SERVICE_START_MS", &config.serviceStartMs);
  ini.Number("FAULTS", "PROGRAM_MS", &config.programMs);
  ini.OptionalNumber("FAULTS", "CORRUPT_WRITE", &config.corruptWrite);
  ini.OptionalNumber("FAULTS", "CORRUPT_RESTORE", &config.corruptRestore);
  return config;
}

bool LoadMachineConfig(const std::string& machineFolder, MachineConfig* config, ReadResult* read) {
  std::string text;
  // The power, platform and restart facilities each ask: the file is read once a run
  // while it stays unchanged.
  const ReadResult result = ReadWholeFileUnlessUnchanged(MachineIniPath(machineFolder), &text, kMachineIniLimit);
  if (read) *read = result;
  if (result != ReadResult::Ok) {
    *config = MachineConfig();
    return false;
  }
  *config = ParseMachineConfig(text);
  return true;
}

std::string CurrentMachineFolder() {
  const std::string folder = ModuleFolder();
  return MachineFolder(folder.empty() ? std::string(".") : folder.substr(0, folder.size() - 1));
}

bool EmulatedMachineNamed() {
  for (const char* name : {"ZENTREL_SYSTEM_ROOT", "ZENTREL_MACHINE"}) {
    if (const char* value = std::getenv(name); value && *value) return true;
  }
  std::error_code error;
  return std::filesystem::is_directory(CurrentMachineFolder(), error);
}

}  // namespace zentrel::platform
