// The small firmware queries: one request each, sent on an open device.
#pragma once

#include <cstdint>

namespace zentrel {

// Firmware function codes and sub-functions of the queries.
namespace firmware {
constexpr uint32_t kPasswordFunction = 0x9610;
constexpr uint32_t kBrandFunction = 0x9604;
constexpr uint32_t kRomFunction = 0x9616;
constexpr uint32_t kCheckPasswordSub = 0x08;  // mode in the high byte
constexpr uint32_t kAskPasswordSub = 0x0108;
constexpr uint32_t kZsbiSub = 0;
constexpr uint32_t kBrandSub = 0xF700;
}  // namespace firmware

// Hands the recorded key bytes to the firmware for comparison. True when AH is 0; AH is
// stored in *code. The keys are lent to the driver for the request.
bool SetChkSetupPasswd(uint8_t mode, const uint8_t* keys, uint32_t count, uint8_t* code);
// True when the firmware reports a setup password (AH 0); AH is stored in *code.
// `answered` (optional) tells whether the firmware was reached at all: false when the
// device call failed, so that a caller can tell "no password" from "could not ask".
bool AskSetupPasswd(uint8_t* code, bool* answered = nullptr);
// False when the request fails or is not supported; else AH in *code, BX in *word.
bool ZSBICheck(uint8_t* code, uint16_t* word);
// True when the firmware answers with the brand signature in DX.
bool AskIsTavikModel();
// True when the BIOS supports the program (always on 9x). A refusal shows
// "Sorry! The BIOS can not support Zentrel!".
bool CheckSupport();

}  // namespace zentrel
