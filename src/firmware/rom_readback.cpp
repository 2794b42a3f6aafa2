#include "firmware/rom_readback.h"

#include <algorithm>

#include "firmware/request_channel.h"
#include "firmware/rom_info.h"
#include "image/bios_image_parser.h"
#include "image/checksum.h"
#include "image/rom_digest.h"
#include "platform/device/driver_address.h"
#include "records/bios_image.h"
#include "records/end_reason.h"
#include "records/run_state.h"

namespace zentrel {
namespace {

constexpr int kExitDeviceFailed = 6;
constexpr int kExitNoMemory = 12;

// The copy of the ROM lives until the page frees it; held by pointer so that it is never
// destroyed after the address registry at exit.
platform::DriverBuffer& RomCopy() {
  static auto* copy = new platform::DriverBuffer();
  return *copy;
}

void ShowError(platform::WindowHandle owner, const char* text) {
  NoteEndReason(text);
  if (RunOptions.remote) return;
  platform::MessageBoxA(owner, text, "Zentrel Error",
                        platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST);
}

// The ROM could not be described or read: nothing was read back, so a calling script
// must not see success.
bool FailRomInfo(platform::WindowHandle owner) {
  ShowError(owner, "Get ROM Info Fail !");
  CloseFlashDevice();
  RunStatus |= status::kRomInfoFailed;
  ExitCode = kExitDeviceFailed;
  return false;
}

}  // namespace

void FreeRomCopy() {
  ForgetRomDigest();
  platform::DriverBuffer& copy = RomCopy();
  if (copy.Bytes() != nullptr && RomInfo.data == copy.Bytes()) RomInfo.data = nullptr;
  copy.Reset();
}

bool ReadCurrentRom(platform::WindowHandle owner) {
  if (!OpenFlashDevice()) {
    ShowError(owner, "Device Driver Open Fail !");
    ExitCode = kExitDeviceFailed;
    RunStatus |= status::kDeviceOpenFailed;
    return false;
  }
  if (!GetROMInfo(RomInfo)) return FailRomInfo(owner);

  // The new image is parsed with the layout of the ROM it replaces.
  ImageRecord.flags = RomInfo.flags;

  FreeRomCopy();
  // An empty ROM still gets one byte, so that the copy has an address the driver accepts.
  platform::DriverBuffer copy(std::max<size_t>(RomInfo.size, 1));
  if (!copy.Valid() || copy.Bytes() == nullptr) {
    ShowError(owner, "Allocate Buffer Fail !");
    CloseFlashDevice();
    ExitCode = kExitNoMemory;
    return false;
  }
  RomCopy() = std::move(copy);
  RomInfo.data = RomCopy().Bytes();

  if (!GetROMData(RomInfo.physicalAddress, RomInfo.size, RomInfo.data)) return FailRomInfo(owner);

  CloseFlashDevice();
  ParseBiosImage(RomInfo);
  ComputeChecksum(RomInfo);
  return true;
}

}  // namespace zentrel
