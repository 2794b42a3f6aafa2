// Numbers as machine.ini and the tools' command lines write them: decimal, or
// hexadecimal after "0x" (either case), nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zentrel::platform {

// The whole text as a number no larger than max; nullopt for anything else (an empty
// text, a sign, a blank, a digit of the wrong base, a value past max).
std::optional<uint64_t> ParseNumberText(std::string_view text, uint64_t max = UINT32_MAX);

}  // namespace zentrel::platform
