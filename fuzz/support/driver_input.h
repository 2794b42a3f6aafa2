// The input of the emulated driver's target, and one run over it: a machine, then a
// sequence of device requests with any codes, sizes, records and addresses.
//
//   u16  length of the machine.ini text, then the text
//   u8   ROM blocks: 1 + value % 4
//   then up to kMaxRequests requests, until the input ends:
//     u8   bit 7 the 9x device; bits 0-2 one of the seven control codes, 7: a u32 code follows
//     u8   sizes: bit 7 a u8 in size and a u8 out size follow (else the record's own);
//          bit 6 in and out are the same buffer
//     ...  the record's bytes (its in size; missing ones are zero)
//     u8   patch count, then each patch:
//          u8 place (0 the record, 1-5 a buffer), u16 word index in the record or byte
//          offset in the buffer, u8 base (0 none, 1-5 a buffer's address, 6 the ROM's
//          physical address, 7 the F segment, 8 the address the driver lent last),
//          u32 value: the word becomes base + value
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zentrel::fuzzing {

constexpr size_t kMaxRequests = 16;

namespace patch_base {
constexpr uint8_t kNone = 0;
constexpr uint8_t kRomPhysical = 6;
constexpr uint8_t kFSegment = 7;
constexpr uint8_t kLastLent = 8;
}  // namespace patch_base

struct RequestPatch {
  uint8_t place = 0;
  uint16_t position = 0;
  uint8_t base = patch_base::kNone;
  uint32_t value = 0;
};

struct RequestSeed {
  bool legacy = false;
  uint8_t codeIndex = 0;  // into the control codes, in the order of driver_records.h
  std::vector<uint8_t> record;
  std::vector<RequestPatch> patches;
};

std::vector<uint8_t> EncodeDriverInput(const std::string& machineIni, uint8_t romBlocks,
                                       const std::vector<RequestSeed>& requests);

// Aborts when a served request reports another size than its record's, a request
// other than programming changes the ROM, or programming without ECX bit 0 changes
// the boot block.
void RunDriverInput(const uint8_t* data, size_t size);

}  // namespace zentrel::fuzzing
