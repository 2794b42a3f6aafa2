// The SHA-256 of the ROM copy (RomInfo's bytes), taken once a run: beside a sealed
// image's own digest as the image loads (two digests at little more than the cost of
// one), or else when the backup asks for it.
#pragma once

#include <cstdint>
#include <span>

#include "platform/trust/sha256.h"

namespace zentrel {

// RomInfo's bytes when their digest is not known yet; empty when it is, or when no ROM
// was read.
std::span<const uint8_t> RomBytesWithoutDigest();

// Notes the digest of RomInfo's bytes as they stand, taken elsewhere.
void NoteRomDigest(const platform::Sha256Digest& digest);

// The digest of RomInfo's bytes: the one known for them, or taken now and kept.
platform::Sha256Digest DigestOfRom();

// Forgets the digest: the ROM copy is about to be filled anew or let go.
void ForgetRomDigest();

}  // namespace zentrel
