#include "flash/image_coverage.h"

#include <cstdint>

#include "platform/win32api/message_box.h"
#include "records/bios_image.h"
#include "records/end_reason.h"
#include "records/run_state.h"

namespace zentrel {
namespace {

// The programmed range [data, data + RomInfo.size) must lie inside the buffer. Compared
// as integers so that a pointer outside the buffer is never formed.
bool InsideImageBuffer(const ImageBufferSlot& buffer) {
  if (buffer.start == nullptr || ImageRecord.data == nullptr) return false;
  const auto start = reinterpret_cast<uintptr_t>(buffer.start);
  const auto data = reinterpret_cast<uintptr_t>(ImageRecord.data);
  if (data < start) return false;
  const uint64_t offset = data - start;
  return offset <= buffer.capacity && RomInfo.size <= buffer.capacity - offset;
}

}  // namespace

bool ImageCoversRom(GeneralPageContext& page) {
  if (RomInfo.size != 0 && ImageRecord.size >= RomInfo.size && InsideImageBuffer(page.ImageBuffer())) {
    return true;
  }
  NoteEndReason("File size compare error !");
  if (!RunOptions.silent && !RunOptions.remote) {
    platform::MessageBoxA(page.Owner(), "File size compare error !", "Zentrel Error",
                          platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST);
    InsertAtTop(page.StatusList(), "File size is mismatch !!");
  }
  ExitCode = 2;
  return false;
}

}  // namespace zentrel
