// SHA-256 of a byte range, as the seals, the backups, the tools and the emulated
// firmware's password check take it. Computed
// here rather than through a crypto library's provider machinery, whose first use reads
// its configuration and sets up far more than one digest needs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zentrel::platform {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(const uint8_t* bytes, size_t length);

// The digests of two byte ranges at once: where the processor has SHA extensions, the
// rounds of the two interleaved take little more time than one range's alone.
std::array<Sha256Digest, 2> Sha256Pair(const uint8_t* first, size_t firstLength, const uint8_t* second,
                                       size_t secondLength);

// The digest of first followed by second, without joining them in memory (a ROM that is
// one range of the image and one of the current ROM).
Sha256Digest Sha256Joined(const uint8_t* first, size_t firstLength, const uint8_t* second, size_t secondLength);

// The plain rounds alone, whatever the processor offers (for the tests that hold both
// paths to the same digests).
Sha256Digest Sha256Plain(const uint8_t* bytes, size_t length);

}  // namespace zentrel::platform
