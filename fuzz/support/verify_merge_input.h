// The input of the verification and keep-data merge target, and one run over it: the
// ROM copy and the new image parsed as a run parses them, then verified and merged.
//
//   u8   RomInfo.flags (the layout bits, also the image record's)
//   u32  ProgramFlags (verify and keep bits)
//   u32  RunStatus bits added to the found bits the parses set
//   u32  RomInfo.physicalAddress
//   u8   options: bit 0 silent, 1 remote, 2 force, 3 enableIniModelId, 4 questions are
//        answered OK (else Cancel)
//   3    RunOptions.iniModelId
//   u32  length of the ROM copy; the bytes after it are the new image
//   u16  bytes of the page's image buffer in front of the image
//   u16  bytes of the buffer after the image
//   ...  the ROM copy's bytes, then the image's
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zentrel::fuzzing {

namespace verify_option {
constexpr uint8_t kSilent = 0x1;
constexpr uint8_t kRemote = 0x2;
constexpr uint8_t kForce = 0x4;
constexpr uint8_t kIniModelId = 0x8;
constexpr uint8_t kAnswerOk = 0x10;
}  // namespace verify_option

struct VerifyMergeSeed {
  uint8_t romFlags = 0;
  uint32_t programFlags = 0;
  uint32_t extraStatus = 0;
  uint32_t physicalAddress = 0;
  uint8_t options = 0;
  std::string iniModelId = "ZT";
  uint16_t bufferBefore = 0;
  uint16_t bufferAfter = 0;
  std::vector<uint8_t> rom;
  std::vector<uint8_t> image;
};
std::vector<uint8_t> EncodeVerifyMergeInput(const VerifyMergeSeed& seed);

// Aborts when verification gives an unknown result or a refusal without an exit code,
// or when the merge writes into the ROM copy or outside the image.
void RunVerifyMergeInput(const uint8_t* data, size_t size);

}  // namespace zentrel::fuzzing
