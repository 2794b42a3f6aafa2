#include "firmware/rom_settings.h"

#include <cstring>

#include "platform/profile/private_profile.h"

namespace zentrel {
namespace {

constexpr const char* kSection = "CONFIGURATION";
constexpr const char* kMissing = "Get didn't work";
constexpr uint32_t kTextLength = 80;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

uint32_t WrappingAtoi(const char* text) {
  if (text == nullptr) return 0;
  while (IsBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint32_t value = 0;
  // Stops at the first character that is no digit, so "0x10" gives 0; the unsigned arithmetic
  // takes "4294967297" to 1.
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  return negative ? 0u - value : value;
}

uint32_t ReadRomSetting(const char* key, const std::string& path) {
  char text[kTextLength + 1] = {};
  platform::GetPrivateProfileStringA(kSection, key, kMissing, text, sizeof text, path);
  return WrappingAtoi(text);
}

const std::string& CurrentDirectorySettings() {
  static const std::string path = "./setting.ini";
  return path;
}

bool RunNewModuleEnabled() {
  char text[kTextLength + 1] = {};
  platform::GetPrivateProfileStringA(kSection, "RUNNEWMODULE", kMissing, text, sizeof text,
                                     CurrentDirectorySettings());
  // Compared as text, not converted: "01" counts as off.
  return std::strcmp(text, "1") == 0;
}

}  // namespace zentrel
