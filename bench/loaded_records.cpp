/*
 * Fills the global ROM and image records straight from generated bytes, so that a benchmark starts
 * from a loaded state without running a load.
 */
#include "loaded_records.h"

#include <map>
#include <memory>
#include <utility>

#include "records/run_state.h"
#include "bench_images.h"
#include "image/bios_image_parser.h"
#include "image/checksum.h"

namespace zentrel::bench {

LoadedRecords& PrepareLoadedRecords(layout::Kind kind, uint32_t blocks) {
  static std::map<std::pair<layout::Kind, uint32_t>, std::unique_ptr<LoadedRecords>> kept;
  // A repeated layout and size refills the same object, which undoes whatever a merge wrote into
  // its image.
  auto& slot = kept[{kind, blocks}];
  if (!slot) slot = std::make_unique<LoadedRecords>();
  LoadedRecords& records = *slot;
  const tools::BuiltRom& rom = CurrentRom(kind, blocks);
  const ProgramFile& program = UpdateProgram(kind, blocks);
  ResetRunState();
  RunOptions.silent = 1;

  records.romCopy = rom.bytes;
  RomInfo.physicalAddress = rom.physicalAddress;
  RomInfo.flags = rom.flags;
  RomInfo.size = static_cast<uint32_t>(records.romCopy.size());
  RomInfo.data = records.romCopy.data();
  // Parsed before imageLoaded is set, because the Phoenix parse does different work once an image
  // counts as loaded.
  ParseBiosImage(RomInfo);
  ComputeChecksum(RomInfo);

  records.imageBuffer = program.bytes;
  records.page.buffer.start = records.imageBuffer.data();
  records.page.buffer.capacity = static_cast<uint32_t>(records.imageBuffer.size());
  RunOptions.imageLoaded = 1;
  ImageRecord.flags = rom.flags;
  ImageRecord.data = records.imageBuffer.data() + program.imageOffset;
  // The image runs from its offset to the program's end: offset 4096 in 266240 bytes leaves
  // 262144.
  ImageRecord.size = static_cast<uint32_t>(records.imageBuffer.size() - program.imageOffset);
  ParseBiosImage(ImageRecord);
  ComputeChecksum(ImageRecord);
  return records;
}

}  // namespace zentrel::bench
