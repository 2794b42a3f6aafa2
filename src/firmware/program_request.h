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

// What the driver says of the part after a programming request that failed part way:
// AH 0x8A, the write was undone and the part holds its old bytes again, verified;
// AH 0x89, undoing it failed too and the part differs from before in [first, last]
// (offsets of the whole part, in EBX and EDI).
namespace program {
constexpr uint8_t kAhRestored = 0x8A;
constexpr uint8_t kAhDamaged = 0x89;
}  // namespace program

struct PartAfterFailure {
  enum class State { Untouched, Restored, Damaged };
  State state = State::Untouched;
  uint32_t first = 0;
  uint32_t last = 0;
};

// The state of the part after the last ProgramFlashROM (Untouched unless the driver
// said otherwise). Written on the worker thread before the request's end is signalled.
extern PartAfterFailure partAfterFailure;

// The error number of the last ProgramFlashROM's device call when the call itself
// failed (the driver, or the flash service's policy, refused it), else 0. Written on
// the worker thread as partAfterFailure is.
extern uint32_t programCallError;

// The flash module the request names (the new image's or the current ROM's), by the
// rules of the platform flavour; null when there is none.
const uint8_t* ChooseFlashModule();

// Sends the programming request on the open device and waits for it. Messages (shown in
// every mode): "BIOS Program Module Not Found !" ("Program ROM"), the device-call
// message ("Program Flash ROM"), "Function not supported, Status: 0x%X" ("Write ROM")
// unless the driver restored or left the part damaged (partAfterFailure, which the
// flash sequence reports).
// An image that does not hold RomInfo.size bytes inside a buffer lent to the driver is
// refused without a request.
bool ProgramFlashROM();

}  // namespace zentrel
