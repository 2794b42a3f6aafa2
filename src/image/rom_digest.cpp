#include "image/rom_digest.h"

#include "records/run_state.h"
#include "records/bios_image.h"

namespace zentrel {
namespace {

bool KnownForRomInfo() {
  return RomDigest.data != nullptr && RomDigest.data == RomInfo.data && RomDigest.size == RomInfo.size;
}

}  // namespace

std::span<const uint8_t> RomBytesWithoutDigest() {
  if (RomInfo.data == nullptr || RomInfo.size == 0 || KnownForRomInfo()) return {};
  return {RomInfo.data, RomInfo.size};
}

void NoteRomDigest(const platform::Sha256Digest& digest) {
  if (RomInfo.data == nullptr) return;
  RomDigest = RomDigestRecord{RomInfo.data, RomInfo.size, digest};
}

platform::Sha256Digest DigestOfRom() {
  if (!KnownForRomInfo()) NoteRomDigest(platform::Sha256(RomInfo.data, RomInfo.size));
  return RomDigest.sha256;
}

void ForgetRomDigest() { RomDigest = RomDigestRecord{}; }

}  // namespace zentrel
