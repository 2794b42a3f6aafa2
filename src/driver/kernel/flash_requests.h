// The one I/O control code of \\.\flash: its input is a whole frame of the flash codec
// (platform/device/flash_codec.h) and its output the reply frame. The requests of the
// driver contract and their buffers travel inside the frame, since the driver may run
// in another address space than the caller's (a kernel, or wine's driver host).
#pragma once

// CTL_CODE(FILE_DEVICE_UNKNOWN, 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS), spelled out
// so that the program's side needs no driver kit headers.
#define ZENTREL_IOCTL_FLASH_FRAME 0x00222000u

// The service's key below HKLM\SYSTEM\CurrentControlSet\Services and the value that
// names the emulated machine; the driver will not start without it.
#define ZENTREL_FLASH_SERVICE L"flash"
#define ZENTREL_FLASH_PARAMETERS L"Parameters"
#define ZENTREL_FLASH_MACHINE_VALUE L"MachineFolder"
