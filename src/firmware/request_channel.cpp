#include "firmware/request_channel.h"

#include <cstdio>

#include "platform/device/device_table.h"
#include "platform/win32api/message_box.h"
#include "platform/win32api/platform_version.h"
#include "records/end_reason.h"

namespace zentrel {
namespace {

constexpr const char* kNtDevicePath = "\\\\.\\flash";
constexpr const char* kLegacyDevicePath = "\\\\.\\TBVXD.VXD";

// Between OpenFlashDevice and CloseFlashDevice every request uses this handle. The flash
// worker reads it while the interface thread waits, so no lock is needed.
platform::Handle flashDevice = platform::INVALID_HANDLE_VALUE;

// The driver's own refusals of a programming request, named beside their number: the
// number alone would not tell an administrator that nothing was written, nor why.
const char* DriverRefusal(uint32_t error) {
  switch (error) {
    case platform::ERROR_BUSY: return "the machine is being programmed by another process";
    case platform::ERROR_FILE_INVALID: return "the machine folder changed during the update";
    case platform::ERROR_REVISION_MISMATCH: return "the ROM changed since it was read";
    // The flash service's own policy, whatever this run's settings say.
    case platform::ERROR_INVALID_IMAGE_HASH: return "the flash service does not trust this update program";
    case platform::ERROR_INVALID_DATA:
      return "the flash service refused bytes that are not the update program's image with this ROM's kept data";
    case platform::ERROR_NOT_SUPPORTED: return "the flash service was not sent the update program to check";
    case platform::ERROR_WRITE_FAULT: return "the flash service could not keep the backup or the history";
    default: return nullptr;
  }
}

void ShowDeviceCallFailure(const char* title) {
  const uint32_t error = platform::GetLastError();
  char text[224];
  const char* refusal = DriverRefusal(error);
  if (refusal != nullptr) {
    std::snprintf(text, sizeof text, "DeviceIoControl failed, Error: %d (%s)", static_cast<int>(error), refusal);
  } else {
    std::snprintf(text, sizeof text, "DeviceIoControl failed, Error: %d", static_cast<int>(error));
  }
  NoteEndReason(text);
  platform::MessageBoxA(nullptr, text, title ? title : "", platform::MB_OK);
}

bool SendNtRequest(uint32_t code, const DriverRequest& request, DriverRequest* reply, const char* title,
                   bool showFailure = true) {
  uint8_t in[sizeof(DriverRequest)];
  uint8_t out[sizeof(DriverRequest)] = {};
  EncodeRecord(request, in);
  uint32_t returned = 0;
  bool ok = platform::DeviceIoControl(flashDevice, code, in, sizeof in, out, sizeof out, &returned);
  if (ok && returned != sizeof out) {
    // A reply shorter than the record would leave zeros that read as success.
    platform::SetLastError(platform::ERROR_GEN_FAILURE);
    ok = false;
  }
  if (!ok) {
    if (showFailure) ShowDeviceCallFailure(title);
    return false;
  }
  if (reply) *reply = DecodeRecord<DriverRequest>(out);
  return true;
}

// Sends a 9x record; the out buffer starts as a copy of the request so that a device
// that writes nothing leaves the registers as they were sent.
template <typename Record>
bool SendLegacyRecord(uint32_t code, Record* record) {
  uint8_t in[sizeof(Record)];
  uint8_t out[sizeof(Record)];
  EncodeRecord(*record, in);
  EncodeRecord(*record, out);
  uint32_t returned = 0;
  const bool ok = platform::DeviceIoControl(flashDevice, code, in, sizeof in, out, sizeof out, &returned);
  if (ok && returned == sizeof out) *record = DecodeRecord<Record>(out);
  return ok && returned == sizeof out;
}

}  // namespace

bool IsNtFamily() { return platform::GetVersionPlatformId() == platform::VER_PLATFORM_WIN32_NT; }

bool OpenFlashDevice() {
  // An open handle is overwritten, not closed: callers open and close in pairs.
  flashDevice = platform::OpenDevice(IsNtFamily() ? kNtDevicePath : kLegacyDevicePath);
  return flashDevice != platform::INVALID_HANDLE_VALUE;
}

void CloseFlashDevice() {
  if (flashDevice == platform::INVALID_HANDLE_VALUE) return;
  platform::CloseHandle(flashDevice);
  flashDevice = platform::INVALID_HANDLE_VALUE;
}

bool SendFirmwareRequest(const DriverRequest& request, DriverRequest* reply, const char* title) {
  if (IsNtFamily()) return SendNtRequest(IOCTL_FLASH_FIRMWARE_CALL, request, reply, title);

  // The virtual device knows no modes.
  if (request.Mode1 != 0 || request.Mode2 != 0) return false;
  LegacyRegisters registers;
  registers.Eax = request.Eax;
  registers.Ebx = request.Ebx;
  registers.Ecx = request.Ecx;
  registers.Edx = request.Edx;
  registers.Esi = request.Esi;
  registers.Edi = request.Edi;
  // A device call that failed carried nothing out: it counts like the failure word, so
  // that registers echoed back unchanged are never taken for the firmware's answer.
  const bool delivered = SendLegacyRecord(IOCTL_VXD_FIRMWARE_CALL, &registers);
  if (reply) {
    reply->Status = (!delivered || registers.Failure != 0) ? kStatusNotSupported : 0;
    reply->Eax = registers.Eax;
    reply->Ebx = registers.Ebx;
    reply->Ecx = registers.Ecx;
    reply->Edx = registers.Edx;
    reply->Esi = registers.Esi;
    reply->Edi = registers.Edi;
  }
  return true;
}

bool SendReadRomRequest(const DriverRequest& request, DriverRequest* reply, const char* title) {
  return SendNtRequest(IOCTL_FLASH_READ_ROM, request, reply, title);
}

bool SendProgramRequest(const DriverRequest& request, DriverRequest* reply, const char* title) {
  return SendNtRequest(IOCTL_FLASH_PROGRAM_ROM, request, reply, title);
}

bool SendCheckSupportRequest(const DriverRequest& request, DriverRequest* reply, const char* title) {
  return SendNtRequest(IOCTL_FLASH_CHECK_SUPPORT, request, reply, title);
}

bool SendChipRequest(uint32_t code, const DriverRequest& request, DriverRequest* reply, const char* title) {
  if (code != IOCTL_FLASH_READ_CHIP && code != IOCTL_FLASH_RESTORE_ROM) return false;
  return SendNtRequest(code, request, reply, title, false);
}

bool SendLegacyMapRequest(LegacyMapRequest* request) {
  return SendLegacyRecord(IOCTL_VXD_MAP_PHYSICAL, request);
}

bool SendLegacyProgramRequest(LegacyProgramRequest* request) {
  return SendLegacyRecord(IOCTL_VXD_PROGRAM_ROM, request);
}

}  // namespace zentrel
