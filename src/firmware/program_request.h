// The one request that changes the flash ROM: the merged new image, the description of
// the current ROM and a flash module go to the driver, which programs RomInfo.size bytes.
#pragma once

#include <cstdint>

namespace zentrel {

// The ECX option bits of the request.
namespace program {
constexpr uint32_t kWriteBootBlock = 0x1;
constexpr uint32_t kLoadDefaultCmos = 0x2;
constexpr uint32_t kNtEdx = 0x1000;
}  // namespace program

// The ECX bits ProgramFlags asks for: bit 0 unless the boot block is kept, bit 1 when
// the CMOS defaults are to be loaded.
uint32_t ProgramOptionBits(uint32_t programFlags);

// The flash module the request names (the new image's or the current ROM's), by the
// rules of the platform flavour; null when there is none.
const uint8_t* ChooseFlashModule();

// Sends the programming request on the open device and waits for it. Messages (shown in
// every mode): "BIOS Program Module Not Found !" ("Program ROM"), the device-call
// message ("Program Flash ROM"), "Function not supported, Status: 0x%X" ("Write ROM").
// An image that does not hold RomInfo.size bytes inside a buffer lent to the driver is
// refused without a request.
bool ProgramFlashROM();

}  // namespace zentrel
