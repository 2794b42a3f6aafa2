// Bytes as lowercase hexadecimal digits, two a byte, high digit first: the digests in
// file names, reports and the history, and the escapes of bytes a terminal cannot show.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zentrel::platform {

std::string HexText(std::span<const uint8_t> bytes);

// Appends the two digits of one byte.
void AppendHexByte(std::string* text, uint8_t byte);

}  // namespace zentrel::platform
