// The firmware interface of the emulated machine: register images in, register images
// out, with the completion code in AH. The functions are those the updater calls
// (GetROMInfo 0x9616/0, the setup-password functions of 0x9610, ZSBICheck 0x9610/0,
// the brand query 0x9604/0xF700); they answer from machine.ini and write into the
// caller's memory only through the buffers the frame lent.
#include "driver/kernel/byte_runs.h"
#include "driver/kernel/request_core.h"

namespace zentrel::kernel {
namespace {

enum class Function { GetRomInfo, ProgramFlash, SetChkSetupPasswd, AskSetupPasswd, ZsbiCheck, AskIsTavikModel, Unknown };

Function Identify(const Registers& registers) {
  const uint16_t bx = registers.Bx();
  switch (registers.Ax()) {
    case 0x9616:
      if (bx == 0) return Function::GetRomInfo;
      if (bx == 1) return Function::ProgramFlash;
      break;
    case 0x9610:
      if (bx == 0) return Function::ZsbiCheck;
      if (bx == 0x0108) return Function::AskSetupPasswd;
      if ((bx & 0xFF) == 0x08) return Function::SetChkSetupPasswd;
      break;
    case 0x9604:
      if (bx == 0xF700) return Function::AskIsTavikModel;
      break;
    default:
      break;
  }
  return Function::Unknown;
}

bool Unsupported(Registers& registers) {
  registers.SetAh(kAhNotSupported);
  return false;
}

bool Refuse(Registers& registers) {
  registers.SetAh(kAhBadAddress);
  return false;
}

}  // namespace

bool IsFSegmentQuery(const Record& request) {
  return static_cast<uint16_t>(request.Word(kEax)) == 0 && request.Word(kFSegment) == 0xFFFFFFFFu;
}

bool IsProgramFunction(const Registers& registers) { return Identify(registers) == Function::ProgramFlash; }

// Programming travels as a request of its own: as a plain firmware call it is unknown.
const char* FirmwareCallTitle(const Record& request) {
  if (IsFSegmentQuery(request)) return "GetROMInfo_Pre";
  switch (Identify(RegistersOf(request))) {
    case Function::GetRomInfo: return "GetROMInfo";
    case Function::SetChkSetupPasswd: return "SetChkSetupPasswd";
    case Function::AskSetupPasswd: return "AskSetupPasswd";
    case Function::ZsbiCheck: return "ZSBICheck";
    case Function::AskIsTavikModel: return "AskIsTavikModel";
    case Function::ProgramFlash:
    case Function::Unknown: break;
  }
  return "unknown";
}

Record RequestCore::FirmwareCall(const Record& request, const LentBuffers& lent, const char* title) {
  Record reply = request;
  if (IsFSegmentQuery(request)) {
    // The query before GetROMInfo: where the firmware's F segment lies.
    reply.SetWord(kFSegment, description_.fSegment);
    reply.SetWord(kStatus, 0);
    reply.SetWord(kEax, reply.Word(kEax) & 0xFFFF00FFu);
  } else {
    Registers registers = RegistersOf(request);
    const bool done = CallFirmware(registers, lent);
    StoreRegisters(registers, &reply);
    reply.SetWord(kStatus, done ? 0 : kStatusNotSupported);
  }
  FixedLine line;
  line.Add("request title=").Add(title).Add(" status=").Hex(reply.Word(kStatus)).Add(" ah=").Hex(reply.Ah());
  Log(line);
  return reply;
}

// False when the call was not carried out (not supported, or refused an address).
bool RequestCore::CallFirmware(Registers& registers, const LentBuffers& lent) {
  switch (Identify(registers)) {
    case Function::GetRomInfo: return GetRomInfo(registers, lent);
    case Function::SetChkSetupPasswd: return SetChkSetupPasswd(registers, lent);
    case Function::AskSetupPasswd:
      registers.SetAh(description_.setupPasswordSet ? kAhSuccess : kAhFailed);
      return true;
    case Function::ZsbiCheck:
      if (!description_.zsbi) return Unsupported(registers);
      registers.ebx = (registers.ebx & 0xFFFF0000u) | kZsbiRevision;
      registers.SetAh(kAhSuccess);
      return true;
    case Function::AskIsTavikModel:
      if (!description_.brand) return Unsupported(registers);
      registers.edx = (registers.edx & 0xFFFF0000u) | kBrandSignature;
      registers.SetAh(kAhSuccess);
      return true;
    case Function::ProgramFlash:
    case Function::Unknown: break;
  }
  return Unsupported(registers);
}

bool RequestCore::GetRomInfo(Registers& registers, const LentBuffers& lent) {
  if (!description_.romInfo || romSize_ == 0) return Unsupported(registers);
  if (description_.romInfoAh != kAhSuccess) {
    registers.SetAh(description_.romInfoAh);
    return true;
  }
  // Every target is resolved before the first byte is written: a request with one bad
  // address changes nothing.
  const uint32_t blocks = romSize_ / kRomBlockSize;
  uint8_t* lockTable = lent.Resolve(registers.esi, blocks * 4);
  const uint8_t* targets = lent.Resolve(registers.edi, 8);
  if (lockTable == nullptr || targets == nullptr) return Refuse(registers);
  uint8_t* fSegmentTarget = lent.Resolve(LoadWord(targets), 4);
  const uint8_t* textBlock = lent.Resolve(LoadWord(targets + 4), 4);
  if (fSegmentTarget == nullptr || textBlock == nullptr) return Refuse(registers);
  const uint32_t textLength = TextLength(description_.romType);
  uint8_t* textTarget = lent.Resolve(LoadWord(textBlock), textLength + 1);
  if (textTarget == nullptr) return Refuse(registers);

  for (uint32_t i = 0; i < blocks; ++i) StoreWord(lockTable + 4 * i, lockBitBase_ + i * kRomBlockSize);
  StoreWord(fSegmentTarget, description_.fSegment);
  memcpy(textTarget, description_.romType, textLength + 1);

  registers.ecx = (registers.ecx & 0xFFFFFF00u) | blocks;
  registers.edx = (registers.edx & 0xFFFFFF00u) | description_.flags;
  registers.edi = physicalAddress_;
  registers.ebx = description_.romInfoEbx;
  registers.SetAh(kAhSuccess);
  return true;
}

bool RequestCore::SetChkSetupPasswd(Registers& registers, const LentBuffers& lent) {
  const uint32_t count = registers.ecx & 0xFFFF;
  const uint8_t* keys = lent.Resolve(registers.esi, count);
  if (keys == nullptr) return Refuse(registers);
  if (!description_.setupPasswordSet || !description_.hasSetupDigest) {
    registers.SetAh(kAhFailed);
    return true;
  }
  Digest digest = DigestOf(keys, count);
  const bool match = SameDigest(digest, description_.setupDigest);
  // The digest of the keys does not outlive the check.
  volatile uint8_t* bytes = digest.bytes;
  for (uint32_t i = 0; i < sizeof digest.bytes; ++i) bytes[i] = 0;
  registers.SetAh(match ? kAhSuccess : kAhFailed);
  return true;
}

}  // namespace zentrel::kernel
