#include "firmware/firmware_queries.h"

#include "firmware/driver_records.h"
#include "firmware/driver_visible.h"
#include "firmware/request_channel.h"
#include "platform/win32api/message_box.h"
#include "records/end_reason.h"

namespace zentrel {
namespace {

DriverRequest FirmwareCall(uint32_t function, uint32_t subFunction) {
  DriverRequest request;
  request.Eax = function;
  request.Ebx = subFunction;
  return request;
}

}  // namespace

bool SetChkSetupPasswd(uint8_t mode, const uint8_t* keys, uint32_t count, uint8_t* code) {
  // The mode sits above the sub-function byte, so mode 2 gives EBX 0x0208.
  DriverRequest request = FirmwareCall(firmware::kPasswordFunction,
                                       (static_cast<uint32_t>(mode) << 8) | firmware::kCheckPasswordSub);
  // Lending below uses this 16-bit value too, so a count of 0x10005 sends and lends 5.
  request.Ecx = count & 0xFFFF;
  // The firmware reads exactly the count it is given, so that much must be lent.
  ScopedDriverVisibility lent(const_cast<uint8_t*>(keys), request.Ecx);
  if (keys != nullptr && lent.Address() == 0) return false;
  // Null keys pass only with a zero count, and ESI is then 0.
  if (keys == nullptr && request.Ecx != 0) return false;
  request.Esi = lent.Address();
  DriverRequest reply = request;
  if (!SendFirmwareRequest(request, &reply, "SetChkSetupPasswd")) return false;
  if (code) *code = reply.Ah();
  return reply.Ah() == 0;
}

bool AskSetupPasswd(uint8_t* code, bool* answered) {
  const DriverRequest request = FirmwareCall(firmware::kPasswordFunction, firmware::kAskPasswordSub);
  DriverRequest reply = request;
  const bool sent = SendFirmwareRequest(request, &reply, "AskSetupPasswd");
  // Stored before the early return, so the caller gets it on both outcomes.
  if (answered) *answered = sent;
  if (!sent) return false;
  if (code) *code = reply.Ah();
  return reply.Ah() == 0;
}

bool ZSBICheck(uint8_t* code, uint16_t* word) {
  const DriverRequest request = FirmwareCall(firmware::kPasswordFunction, firmware::kZsbiSub);
  DriverRequest reply = request;
  if (!SendFirmwareRequest(request, &reply, "ZSBICheck")) return false;
  // On 9x an undelivered call still returns true from the send, and only Status reveals it.
  if (reply.Status == kStatusNotSupported) return false;
  if (code) *code = reply.Ah();
  if (word) *word = static_cast<uint16_t>(reply.Ebx);
  return true;
}

bool AskIsTavikModel() {
  const DriverRequest request = FirmwareCall(firmware::kBrandFunction, firmware::kBrandSub);
  DriverRequest reply = request;
  if (!SendFirmwareRequest(request, &reply, "AskIsTavikModel")) return false;
  // DX is the low half of EDX, so the upper 16 bits are dropped before comparing.
  return reply.Status != kStatusNotSupported && static_cast<uint16_t>(reply.Edx) == kBrandSignature;
}

bool CheckSupport() {
  if (!IsNtFamily()) return true;  // the virtual device has no such question
  const DriverRequest request;
  DriverRequest reply = request;
  if (!SendCheckSupportRequest(request, &reply, "Check Support Zentrel")) return false;
  if (reply.Status == kStatusNotSupported) {
    NoteEndReason("Sorry! The BIOS can not support Zentrel!");
    platform::AfxMessageBox("Sorry! The BIOS can not support Zentrel!", platform::MB_OK);
    return false;
  }
  return true;
}

}  // namespace zentrel
