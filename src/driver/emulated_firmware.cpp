#include "driver/emulated_firmware.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "driver/little_endian.h"
#include "firmware/driver_records.h"
#include "platform/trust/sha256.h"

namespace zentrel::driver {
namespace {

// The firmware writes at most this much of the ROM type text, its NUL included.
constexpr size_t kRomTypeCapacity = 27;

CallOutcome Unsupported(Registers& registers) {
  registers.SetAh(kAhNotSupported);
  return CallOutcome::NotSupported;
}

CallOutcome Refuse(Registers& registers) {
  registers.SetAh(kAhBadAddress);
  return CallOutcome::Refused;
}

// Every byte compared, whatever the first difference: the time says nothing of where
// a wrong password differs.
bool SameDigest(const platform::Sha256Digest& a, const platform::Sha256Digest& b) {
  uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

// The digest of the keys does not outlive the check.
void Wipe(platform::Sha256Digest& digest) {
  volatile uint8_t* bytes = digest.data();
  for (size_t i = 0; i < digest.size(); ++i) bytes[i] = 0;
}

}  // namespace

FirmwareFunction IdentifyFunction(const Registers& registers) {
  const uint16_t bx = registers.Bx();
  switch (registers.Ax()) {
    case 0x9616:
      if (bx == 0) return FirmwareFunction::GetRomInfo;
      if (bx == 1) return FirmwareFunction::ProgramFlash;
      break;
    case 0x9610:
      if (bx == 0) return FirmwareFunction::ZsbiCheck;
      // Must come before the next test, since 0x0108 also has 0x08 in its low byte. A BX of 0x0208
      // passes this line and is taken by the next.
      if (bx == 0x0108) return FirmwareFunction::AskSetupPasswd;
      if ((bx & 0xFF) == 0x08) return FirmwareFunction::SetChkSetupPasswd;
      break;
    case 0x9604:
      if (bx == 0xF700) return FirmwareFunction::AskIsTavikModel;
      break;
    default:
      break;
  }
  return FirmwareFunction::Unknown;
}

const char* FunctionTitle(FirmwareFunction function) {
  switch (function) {
    case FirmwareFunction::GetRomInfo: return "GetROMInfo";
    case FirmwareFunction::ProgramFlash: return "Program Flash ROM";
    case FirmwareFunction::SetChkSetupPasswd: return "SetChkSetupPasswd";
    case FirmwareFunction::AskSetupPasswd: return "AskSetupPasswd";
    case FirmwareFunction::ZsbiCheck: return "ZSBICheck";
    case FirmwareFunction::AskIsTavikModel: return "AskIsTavikModel";
    case FirmwareFunction::Unknown: break;
  }
  return "unknown";
}

CallOutcome EmulatedFirmware::Call(Registers& registers) {
  const platform::MachineConfig& config = machine_.config;
  switch (IdentifyFunction(registers)) {
    case FirmwareFunction::GetRomInfo:
      return GetRomInfo(registers);
    case FirmwareFunction::SetChkSetupPasswd:
      return SetChkSetupPasswd(registers);
    case FirmwareFunction::AskSetupPasswd:
      // The answer is the completion code itself: success when a password is set, failed when none
      // is. Both count as Done.
      registers.SetAh(config.setupPasswordSet ? kAhSuccess : kAhFailed);
      return CallOutcome::Done;
    case FirmwareFunction::ZsbiCheck:
      if (!config.zsbi) return Unsupported(registers);
      // Only BX is replaced: an EBX of 0x12340000 comes back as 0x12340100.
      registers.ebx = (registers.ebx & 0xFFFF0000u) | kZsbiRevision;
      registers.SetAh(kAhSuccess);
      return CallOutcome::Done;
    case FirmwareFunction::AskIsTavikModel:
      if (!config.brand) return Unsupported(registers);
      registers.edx = (registers.edx & 0xFFFF0000u) | kBrandSignature;
      registers.SetAh(kAhSuccess);
      return CallOutcome::Done;
    case FirmwareFunction::ProgramFlash:
    case FirmwareFunction::Unknown:
      break;
  }
  return Unsupported(registers);
}

CallOutcome EmulatedFirmware::GetRomInfo(Registers& registers) {
  const platform::MachineConfig& config = machine_.config;
  // No flash part was found: there is no ROM to describe.
  if (!config.romInfo || machine_.RomSize() == 0) return Unsupported(registers);
  // A configured failure code is returned before any address is looked at, so even bad pointers
  // yield this code.
  if (config.romInfoAh != kAhSuccess) {
    registers.SetAh(config.romInfoAh);
    return CallOutcome::Done;
  }
  // Every target is resolved before the first byte is written: a request with one bad
  // address changes nothing.
  const uint32_t blocks = machine_.RomBlocks();
  uint8_t* lockTable = memory_.Resolve(registers.esi, blocks * 4);
  // EDI points to two addresses. The first is where the F segment word goes; the second leads to a
  // word that in turn holds the address of the text, hence one more lookup for it.
  const uint8_t* targets = memory_.Resolve(registers.edi, 8);
  if (lockTable == nullptr || targets == nullptr) return Refuse(registers);
  uint8_t* fSegmentTarget = memory_.Resolve(LoadWord(targets), 4);
  const uint8_t* textBlock = memory_.Resolve(LoadWord(targets + 4), 4);
  if (fSegmentTarget == nullptr || textBlock == nullptr) return Refuse(registers);
  // Leaves room for the NUL: a name of 30 characters is cut to 26, and 27 bytes are resolved and
  // written.
  const std::string text = machine_.romType.substr(0, std::min(machine_.romType.size(), kRomTypeCapacity - 1));
  uint8_t* textTarget = memory_.Resolve(LoadWord(textBlock), static_cast<uint32_t>(text.size() + 1));
  if (textTarget == nullptr) return Refuse(registers);

  // All addresses have been loaded by now, so a lock table that overlaps the pointer words cannot
  // redirect the later writes. Entry i is the base plus i blocks, for example base + 0x30000 for i
  // = 3 with 64 KiB blocks.
  for (uint32_t i = 0; i < blocks; ++i) StoreWord(lockTable + 4 * i, machine_.lockBitBase + i * kRomBlockSize);
  StoreWord(fSegmentTarget, config.fSegment);
  std::memcpy(textTarget, text.data(), text.size());
  textTarget[text.size()] = 0;

  // The count and the flags are merged into CL and DL, so each must fit in a byte or it would
  // spill into the bits kept from the caller.
  registers.ecx = (registers.ecx & 0xFFFFFF00u) | blocks;
  registers.edx = (registers.edx & 0xFFFFFF00u) | machine_.flags;
  registers.edi = machine_.physicalAddress;
  registers.ebx = config.romInfoEbx;
  registers.SetAh(kAhSuccess);
  return CallOutcome::Done;
}

CallOutcome EmulatedFirmware::SetChkSetupPasswd(Registers& registers) {
  const platform::MachineConfig& config = machine_.config;
  const uint32_t count = registers.ecx & 0xFFFF;
  const uint8_t* keys = memory_.Resolve(registers.esi, count);
  if (keys == nullptr) return Refuse(registers);
  if (!config.setupPasswordSet || !config.setupPasswordSha256) {
    registers.SetAh(kAhFailed);
    return CallOutcome::Done;
  }
  platform::Sha256Digest digest = platform::Sha256(keys, count);
  const bool match = SameDigest(digest, *config.setupPasswordSha256);
  Wipe(digest);
  registers.SetAh(match ? kAhSuccess : kAhFailed);
  return CallOutcome::Done;
}

}  // namespace zentrel::driver
