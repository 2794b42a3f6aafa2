// The channel to the flash driver: the process-wide device handle and one synchronous
// request at a time. On the NT family a request is the 84-byte DriverRequest; on the
// 9x family the firmware call travels as LegacyRegisters to the virtual device.
#pragma once

#include <cstdint>

#include "firmware/driver_records.h"

namespace zentrel {

// True when the platform reports the NT family; asked afresh on every call.
bool IsNtFamily();

// Opens "\\.\flash" (NT) or "\\.\TBVXD.VXD" (9x) into the process-wide handle; the
// handle is stored whatever the outcome. True when the device is open.
bool OpenFlashDevice();
// Closes the handle when it is open; a second call does nothing.
void CloseFlashDevice();

// One firmware call. NT: IOCTL_FLASH_FIRMWARE_CALL; a failed device call shows
// "DeviceIoControl failed, Error: %d" (caption = title) and gives false. 9x: a request
// with a mode byte set fails silently; otherwise the registers go out as
// LegacyRegisters and the reply gets Status (0xFFFFFFFF when the virtual device did not
// carry the call out) and Eax..Edi, its other fields left as the caller set them.
bool SendFirmwareRequest(const DriverRequest& request, DriverRequest* reply, const char* title);

// The NT-only requests, with the same failure message as the firmware call.
bool SendReadRomRequest(const DriverRequest& request, DriverRequest* reply, const char* title);
bool SendProgramRequest(const DriverRequest& request, DriverRequest* reply, const char* title);
bool SendCheckSupportRequest(const DriverRequest& request, DriverRequest* reply, const char* title);
// IOCTL_FLASH_READ_CHIP and IOCTL_FLASH_RESTORE_ROM. Nothing is shown on failure (a
// driver that knows no such request is no error of an update); the caller tells it.
bool SendChipRequest(uint32_t code, const DriverRequest& request, DriverRequest* reply, const char* title);

// The 9x-only requests. Nothing is shown on failure; the result is the device call's.
bool SendLegacyMapRequest(LegacyMapRequest* request);
bool SendLegacyProgramRequest(LegacyProgramRequest* request);

}  // namespace zentrel
