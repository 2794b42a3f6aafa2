// Numbers on the tools' command lines: decimal, or hexadecimal after "0x".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zentrel::tools {

// The whole text as a number no larger than max; nullopt for anything else.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t max = UINT32_MAX);

}  // namespace zentrel::tools
