// The key bytes the password dialog records for a typed password, so that a machine's
// setup password can be stored as the digest of exactly those bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrel::tools {

// The PC set-1 scan code of the key that types c on a US keyboard (shifted characters
// give the key's own code); nullopt for a character no key types.
std::optional<uint8_t> ScanCodeOf(char c);

// The bytes recorded for typed, as the dialog records them on a ROM with romFlags
// (the DL byte) on a machine whose brand signature is brand: scan codes of letter and
// digit keys when bit 0x10 is clear; with bit 0x10, scan codes of every printable key
// on a brand machine, else the characters 0-9, a-z (letters folded) and ';'. Characters
// the mode drops are skipped; at most 8 keys are recorded.
std::vector<uint8_t> RecordedPasswordKeys(std::string_view typed, uint32_t romFlags, bool brand);

// The SHA-256 digest of bytes, as 64 lowercase hexadecimal digits.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);

}  // namespace zentrel::tools
