// The ROM description keys of section "CONFIGURATION": read as text and converted the
// way C's atoi does, without its undefined overflow (values wrap modulo 2^32).
#pragma once

#include <cstdint>
#include <string>

namespace zentrel {

// Leading white space, an optional sign, then digits; the value wraps modulo 2^32 and
// text without digits gives 0.
uint32_t WrappingAtoi(const char* text);

// The key of section "CONFIGURATION" in the file at path, converted by WrappingAtoi
// (a missing key reads as "Get didn't work", that is 0).
uint32_t ReadRomSetting(const char* key, const std::string& path);

// The settings file in the current directory, which the firmware fallback and the
// module choice consult.
const std::string& CurrentDirectorySettings();

// True when RUNNEWMODULE of the current directory's settings is exactly "1".
bool RunNewModuleEnabled();

}  // namespace zentrel
