#include "flashd/program_policy.h"

#include <cstdio>
#include <cstring>

#include "firmware/driver_records.h"
#include "firmware/program_request.h"
#include "firmware/request_channel.h"
#include "firmware/rom_info.h"
#include "flashd/lent_buffers.h"
#include "records/windowless_page.h"
#include "image/bios_image_parser.h"
#include "image/checksum.h"
#include "image/keep_data_merge.h"
#include "image/marker_scan.h"
#include "image/program_trust.h"
#include "image/rom_digest.h"
#include "platform/device/device_table.h"
#include "platform/host/user.h"
#include "platform/trust/trusted_keys.h"
#include "records/bios_image.h"
#include "records/run_state.h"

namespace zentrel::flashd {
namespace {

// The ECX bits a programming request may carry, and what ProgramFlags makes them.
constexpr uint32_t kKnownProgramBits = program::kWriteBootBlock | program::kLoadDefaultCmos;

}  // namespace

ProgramPolicy::ProgramPolicy(const flash_codec::Request& request, const flash_codec::ProgramPart* program,
                             const ServedRom& served) {
  Check(request, program, served);
}

ProgramPolicy::~ProgramPolicy() { Release(); }

void ProgramPolicy::Release() {
  if (deviceOpen_) CloseFlashDevice();
  deviceOpen_ = false;
  // The run records stop pointing at the copies.
  if (RomInfo.data == rom_.Bytes()) RomInfo.data = nullptr;
  ForgetRomDigest();
  rom_.Reset();
}

bool ProgramPolicy::Refuse(uint32_t error, std::string reason) {
  error_ = error;
  reason_ = std::move(reason);
  return false;
}

bool ProgramPolicy::Check(const flash_codec::Request& request, const flash_codec::ProgramPart* program,
                          const ServedRom& served) {
  if (program == nullptr) return Refuse(platform::ERROR_NOT_SUPPORTED, "the request carries no update program");
  if (request.inSize != sizeof(DriverRequest)) return Refuse(platform::ERROR_INVALID_PARAMETER, "not a request record");

  // The service's trusted keys, read now with the administrator's rules.
  const TrustVerdict trust = CheckProgramTrust(
      program->bytes, program->length,
      platform::ReadTrustedKeys(platform::TrustedKeysFolder(), platform::IsAdministrator()));
  if (trust.result != TrustVerdict::Result::kTrusted) return Refuse(platform::ERROR_INVALID_IMAGE_HASH, trust.text);

  if (!ReadRom()) return false;
  if (served.Empty()) return Refuse(platform::ERROR_INVALID_DATA, "this client was served no ROM to merge with");
  if (!served.StillHeldBy(RomInfo.data, RomInfo.size, RomInfo.physicalAddress)) {
    return Refuse(platform::ERROR_REVISION_MISMATCH, "the ROM changed since it was read");
  }
  return IsTheMerge(request, *program);
}

bool ProgramPolicy::ReadRom() {
  // The records of the check: nothing of an earlier one, and no boxes.
  ResetRunState();
  RunOptions.silent = 1;
  RunOptions.remote = 1;
  std::snprintf(RunOptions.exeName, sizeof RunOptions.exeName, "zentrel-flashd");
  if (!OpenFlashDevice()) return Refuse(platform::ERROR_GEN_FAILURE, "the flash device could not be opened");
  deviceOpen_ = true;
  if (!GetROMInfo(RomInfo) || RomInfo.size == 0) return Refuse(platform::ERROR_GEN_FAILURE, "the ROM could not be described");
  rom_ = platform::DriverBuffer(RomInfo.size);
  if (!rom_.Valid() || rom_.Bytes() == nullptr) return Refuse(platform::ERROR_NOT_ENOUGH_MEMORY, "no memory for the ROM");
  RomInfo.data = rom_.Bytes();
  if (!GetROMData(RomInfo.physicalAddress, RomInfo.size, RomInfo.data)) {
    RomInfo.data = nullptr;
    return Refuse(platform::GetLastError() == platform::ERROR_BUSY ? platform::ERROR_BUSY : platform::ERROR_GEN_FAILURE,
                  "the ROM could not be read");
  }
  // Parsed and summed as the updater does at start-up; the image takes its layout.
  ParseBiosImage(RomInfo);
  ComputeChecksum(RomInfo);
  ImageRecord.flags = RomInfo.flags;
  romRead_ = true;
  return true;
}

bool ProgramPolicy::IsTheMerge(const flash_codec::Request& request, const flash_codec::ProgramPart& program) {
  const DriverRequest record = DecodeRecord<DriverRequest>(request.input);
  const uint32_t size = RomInfo.size;
  const uint8_t* written = BytesSent(request, record.ImageBuffer, size);
  if (record.Length != size || written == nullptr) {
    return Refuse(platform::ERROR_INVALID_DATA, "the request does not program the ROM's size");
  }
  // The request's own bits are what the options the merge was made under make them.
  if ((record.Ecx & ~kKnownProgramBits) != 0 || record.Ecx != ProgramOptionBits(program.programFlags)) {
    return Refuse(platform::ERROR_INVALID_DATA, "the request's boot-block and CMOS bits are not its options'");
  }

  // The image as the updater's loader takes it from the block, parsed by the ROM's layout.
  image_.assign(program.bytes, program.bytes + program.length);
  const EmbeddedScan scan = ScanForEmbeddedImage(image_.data(), image_.size(), nullptr);
  if (scan.imageSize < size) return Refuse(platform::ERROR_INVALID_DATA, "the program's image is smaller than the ROM");
  ImageRecord.data = image_.data() + scan.imageOffset;
  ImageRecord.size = static_cast<uint32_t>(scan.imageSize);
  ParseBiosImage(ImageRecord);
  ComputeChecksum(ImageRecord);

  ProgramFlags = program.programFlags;
  WindowlessPage page(image_.data(), static_cast<uint32_t>(image_.size()));
  MergeKeptData(page);
  if (std::memcmp(ImageRecord.data, written, size) != 0) {
    return Refuse(platform::ERROR_INVALID_DATA,
                  "the bytes to be programmed are not the program's image merged with the ROM's kept areas");
  }
  return true;
}

}  // namespace zentrel::flashd
