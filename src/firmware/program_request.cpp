#include "firmware/program_request.h"

#include <cstdio>

#include "firmware/driver_records.h"
#include "firmware/driver_visible.h"
#include "firmware/firmware_queries.h"
#include "firmware/request_channel.h"
#include "firmware/rom_settings.h"
#include "platform/device/device_table.h"
#include "platform/win32api/message_box.h"
#include "records/bios_image.h"
#include "records/end_reason.h"
#include "records/run_state.h"

namespace zentrel {

PartAfterFailure partAfterFailure;
uint32_t programCallError = 0;

namespace {

// The module's "T!FR" tag must lie in a lent buffer for the firmware to find it.
constexpr uint32_t kModuleTagLength = 4;

// What ESI points at: the NT firmware takes six words, the 9x one five.
struct ProgramParams {
  uint32_t imageData = 0;
  uint32_t romDataAddress = 0;
  uint32_t lockBitTable = 0;
  uint32_t fSegmentAddress = 0;
  uint32_t fifth = 0;  // NT: RomInfo.romInfoEbx; 9x: 0
  uint32_t sixth = 0;  // NT only
};

void Show(const char* text, const char* caption) {
  NoteEndReason(text);
  platform::MessageBoxA(nullptr, text, caption, platform::MB_OK);
}

// A failed write the driver undid or could not undo; true when it was one.
bool NotePartAfterFailure(bool carriedOut, uint8_t ah, uint32_t first, uint32_t last) {
  if (!carriedOut) return false;
  if (ah == program::kAhRestored) {
    partAfterFailure = {PartAfterFailure::State::Restored, 0, 0};
  } else if (ah == program::kAhDamaged) {
    partAfterFailure = {PartAfterFailure::State::Damaged, first, last};
  } else {
    return false;
  }
  return true;
}

// The addresses every request form carries; false when the driver could not reach them.
struct LentAddresses {
  uint32_t image = 0;
  uint32_t module = 0;
  uint32_t lockBitTable = 0;
  uint32_t fSegment = 0;
};

bool ImageIsWhole(uint32_t* imageAddress) {
  // The driver programs RomInfo.size bytes from the image's start: every one of them must
  // have been read and lie in the image buffer.
  if (ImageRecord.data == nullptr || RomInfo.size == 0 || ImageRecord.size < RomInfo.size) return false;
  *imageAddress = DriverVisibleAddress(ImageRecord.data, RomInfo.size);
  return *imageAddress != 0;
}

// RomInfo must already be lent (the caller holds it for the request).
bool RomInfoAddresses(LentAddresses* lent) {
  lent->lockBitTable = DriverVisibleAddress(RomInfo.lockBitTable, sizeof RomInfo.lockBitTable);
  lent->fSegment = DriverVisibleAddress(&RomInfo.fSegmentAddress, sizeof RomInfo.fSegmentAddress);
  return lent->lockBitTable != 0 && lent->fSegment != 0;
}

bool ProgramNt(const LentAddresses& lent) {
  ProgramParams params;
  params.imageData = lent.image;
  params.romDataAddress = RomInfo.romDataAddress;
  params.lockBitTable = lent.lockBitTable;
  params.fSegmentAddress = lent.fSegment;
  params.fifth = RomInfo.romInfoEbx;
  ScopedDriverVisibility lentParams(&params, sizeof params);
  if (lentParams.Address() == 0) return false;

  DriverRequest request;
  request.Eax = firmware::kRomFunction;
  request.Ebx = 1;
  request.Ecx = ProgramOptionBits(ProgramFlags);
  request.Edx = program::kNtEdx;
  request.Esi = lentParams.Address();
  request.ImageBuffer = lent.image;
  request.Length = RomInfo.size;
  request.ProgramModule = lent.module;
  request.LockTable = lent.lockBitTable;
  request.RomFlags = RomInfo.flags;
  request.RomInfoEbx = RomInfo.romInfoEbx;

  DriverRequest reply = request;
  if (!SendProgramRequest(request, &reply, "Program Flash ROM")) {
    programCallError = platform::GetLastError();
    return false;
  }
  if (reply.Status != kStatusNotSupported && reply.Ah() == 0) return true;
  if (NotePartAfterFailure(reply.Status != kStatusNotSupported, reply.Ah(), reply.Ebx, reply.Edi)) return false;
  char text[64];
  std::snprintf(text, sizeof text, "Function not supported, Status: 0x%X", reply.Ah());
  Show(text, "Write ROM");
  return false;
}

bool ProgramLegacy(const LentAddresses& lent) {
  ProgramParams params;
  params.imageData = lent.image;
  params.romDataAddress = RomInfo.romDataAddress;
  params.lockBitTable = lent.lockBitTable;
  params.fSegmentAddress = lent.fSegment;
  ScopedDriverVisibility lentParams(&params, 5 * sizeof(uint32_t));
  if (lentParams.Address() == 0) return false;

  LegacyProgramRequest request;
  request.Eax = firmware::kRomFunction;
  request.Ebx = 1;
  request.Ecx = ProgramOptionBits(ProgramFlags);
  request.Edx = 0;
  request.Esi = lentParams.Address();
  request.ProgramModule = lent.module;
  request.LockTable = lent.lockBitTable;
  // A device call that failed programmed nothing, whatever the record still says.
  if (!SendLegacyProgramRequest(&request)) return false;
  const uint8_t ah = (request.Eax >> 8) & 0xFF;
  if (request.Failure == 0 && ah == 0) return true;
  NotePartAfterFailure(request.Failure == 0, ah, request.Ebx, request.Edi);
  return false;
}

}  // namespace

uint32_t ProgramOptionBits(uint32_t programFlags) {
  uint32_t bits = 0;
  if ((programFlags & flags::kKeepBootBlock) == 0) bits |= program::kWriteBootBlock;
  if (programFlags & flags::kLoadDefaultCmos) bits |= program::kLoadDefaultCmos;
  return bits;
}

const uint8_t* ChooseFlashModule() {
  const bool fromNewBios = (ProgramFlags & flags::kExecuteFromNewBios) != 0;
  const bool describedBySettings = (RunStatus & status::kRomInfoFromSettings) != 0;
  if (IsNtFamily()) {
    const uint8_t* module =
        (fromNewBios && ImageRecord.flashModule != nullptr) ? ImageRecord.flashModule : RomInfo.flashModule;
    // A ROM described by the settings was never asked about its module.
    if (describedBySettings) module = ImageRecord.flashModule;
    return module;
  }
  const uint8_t* module = fromNewBios ? ImageRecord.flashModule : RomInfo.flashModule;
  if (describedBySettings) {
    module = (RunNewModuleEnabled() && ImageRecord.flashModule != nullptr) ? ImageRecord.flashModule
                                                                           : RomInfo.flashModule;
  }
  return module;
}

bool ProgramFlashROM() {
  partAfterFailure = PartAfterFailure{};
  programCallError = 0;
  LentAddresses lent;
  const uint8_t* module = ChooseFlashModule();
  lent.module = DriverVisibleAddress(module, kModuleTagLength);
  if (lent.module == 0) {
    // No module, or one the driver could not reach: either way none can run.
    Show("BIOS Program Module Not Found !", "Program ROM");
    return false;
  }
  // The firmware reads the lock-bit table and the F-segment address out of RomInfo.
  ScopedDriverVisibility lentRomInfo(&RomInfo, sizeof RomInfo);
  if (!ImageIsWhole(&lent.image) || !RomInfoAddresses(&lent)) return false;
  return IsNtFamily() ? ProgramNt(lent) : ProgramLegacy(lent);
}

}  // namespace zentrel
