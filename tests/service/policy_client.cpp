// A client of the flash service made by hand: it reads the ROM through the service as
// the updater does, merges an update program's image with it by the updater's own
// code, and sends the programming request, honestly or with one thing changed:
//   policy_client MODE PROGRAM [OTHER_PROGRAM] [--wait READY GO]
//   honest      the merged image with the program's block
//   differ      one byte of the merged image changed outside every kept area
//   no-block    no block at all, as a client from before the policy
//   unsealed    the block with its seal taken off
//   other-block the block of OTHER_PROGRAM beside the bytes of PROGRAM
//   restore     a restore request writing PROGRAM's merged image back over the ROM
//   write-back  a restore request writing the file OTHER (a backup) back
// With --wait it creates READY once the ROM is read and programs once GO exists.
// Exit status: 0 when the driver programmed, else 1 with the device call's error
// number on standard output ("error N").
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/chip_requests.h"
#include "firmware/program_request.h"
#include "firmware/request_channel.h"
#include "firmware/rom_info.h"
#include "records/windowless_page.h"
#include "image/bios_image_parser.h"
#include "image/image_seal.h"
#include "image/keep_data_merge.h"
#include "image/marker_scan.h"
#include "image/seal_check.h"
#include "platform/device/device_table.h"
#include "platform/device/driver_address.h"
#include "platform/device/flash_service_client.h"
#include "platform/files/atomic_file.h"
#include "records/bios_image.h"
#include "records/run_state.h"

namespace {

using namespace zentrel;

int Fail(const char* what) {
  std::printf("error %u\n", platform::GetLastError());
  std::fprintf(stderr, "policy_client: %s\n", what);
  return 1;
}

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// The block the loader would take from a program file, as it is.
std::vector<uint8_t> BlockOf(const std::vector<uint8_t>& file) {
  const EmbeddedScan scan = ScanForEmbeddedImage(file.data(), file.size(), nullptr);
  const size_t start = SealedBlockStart(file.data(), file.size(), scan);
  return std::vector<uint8_t>(file.begin() + static_cast<long>(start), file.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: policy_client MODE PROGRAM [OTHER_PROGRAM] [--wait READY GO]\n");
    return 2;
  }
  const std::string mode = argv[1];
  std::vector<std::string> rest(argv + 2, argv + argc);
  std::string ready, go;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == "--wait" && i + 2 < rest.size()) {
      ready = rest[i + 1];
      go = rest[i + 2];
      rest.resize(i);
      break;
    }
  }
  std::vector<uint8_t> file, other;
  if (platform::ReadWholeFile(rest[0], &file) != platform::ReadResult::Ok) return Fail("cannot read the program");
  if ((mode == "other-block" || mode == "write-back") &&
      (rest.size() < 2 || platform::ReadWholeFile(rest[1], &other) != platform::ReadResult::Ok))
    return Fail("cannot read the other program");

  ResetRunState();
  RunOptions.silent = 1;
  RunOptions.remote = 1;
  if (!OpenFlashDevice()) return Fail("the device did not open");
  if (!GetROMInfo(RomInfo)) return Fail("no ROM description");
  platform::DriverBuffer rom(RomInfo.size);
  RomInfo.data = rom.Bytes();
  if (!GetROMData(RomInfo.physicalAddress, RomInfo.size, RomInfo.data)) return Fail("the ROM was not read");
  ParseBiosImage(RomInfo);
  ImageRecord.flags = RomInfo.flags;

  // The program in a buffer lent to the driver, as the loader holds it.
  platform::DriverBuffer buffer(file.size());
  std::memcpy(buffer.Bytes(), file.data(), file.size());
  const EmbeddedScan scan = ScanForEmbeddedImage(buffer.Bytes(), file.size(), nullptr);
  ImageRecord.data = buffer.Bytes() + scan.imageOffset;
  ImageRecord.size = static_cast<uint32_t>(scan.imageSize);
  ParseBiosImage(ImageRecord);
  ProgramFlags = flags::kKeepDmi | flags::kKeepBootBlock;

  std::vector<uint8_t> block = BlockOf(mode == "other-block" ? other : file);
  if (mode == "unsealed") {
    const size_t marker = ScanForEmbeddedImage(block.data(), block.size(), nullptr).markerOffsets.back();
    block.erase(block.begin(), block.begin() + static_cast<long>(marker));
  }
  if (mode != "no-block") platform::flash_service::AttachProgram(IOCTL_FLASH_PROGRAM_ROM, block, ProgramFlags);

  WindowlessPage page(buffer.Bytes(), static_cast<uint32_t>(file.size()));
  MergeKeptData(page);
  if (mode == "differ") {
    // A byte the request writes (below the boot block) that no kept area holds.
    uint32_t offset = 0x123;
    for (bool inside = true; inside;) {
      inside = false;
      for (const MergedArea& area : LastMergedAreas()) {
        if (offset >= area.offset && offset - area.offset < area.length) {
          offset = area.offset + area.length;
          inside = true;
        }
      }
    }
    ImageRecord.data[offset] ^= 0x5A;
  }

  if (!ready.empty()) {
    std::fclose(std::fopen(ready.c_str(), "w"));
    while (!Exists(go)) ::usleep(20000);
  }
  if (mode == "restore" || mode == "write-back") {
    platform::DriverBuffer backup(other.size());
    if (!other.empty()) std::memcpy(backup.Bytes(), other.data(), other.size());
    const uint8_t* bytes = mode == "restore" ? ImageRecord.data : backup.Bytes();
    const uint32_t length = mode == "restore" ? RomInfo.size : static_cast<uint32_t>(other.size());
    PartAfterFailure damage;
    if (RestoreChip(bytes, length, &damage) != RestoreResult::Restored) return Fail("not restored");
    return 0;
  }
  if (!ProgramFlashROM()) return Fail("not programmed");
  return 0;
}
