// The binary interface between the platform layer and a loaded driver module
// (flash.sys). The module is a shared object with C entry points; it reaches the
// platform only through the function table it is given, so that it never depends on
// which copy of the platform code it was linked with.
#pragma once

#include <cstdint>

extern "C" {

// Serves one I/O control request of a device. Returns 1 on success, or 0 with a
// Windows-style error number in *error.
typedef int (*ZentrelIoControlFn)(void* deviceContext, uint32_t code, const void* in, uint32_t inSize,
                                  void* out, uint32_t outSize, uint32_t* bytesReturned, uint32_t* error);

struct ZentrelDriverHost {
  uint32_t version;  // kZentrelDriverAbiVersion
  void* context;
  // Creates a named device ("\\.\flash"); 1 on success.
  int (*createDevice)(void* context, const char* name, ZentrelIoControlFn fn, void* deviceContext);
  void (*deleteDevice)(void* context, const char* name);
  // Resolves a 32-bit address of the calling process with its length. Null unless the
  // whole range lies inside one buffer the process registered for the driver.
  void* (*resolveAddress)(void* context, uint32_t address, uint32_t length);
  // Lends driver-owned memory to the process (the 9x mapping of physical memory):
  // returns the 32-bit address at which the process can read it, 0 on failure.
  uint32_t (*lendBuffer)(void* context, void* base, uint32_t length);
  void (*withdrawBuffer)(void* context, void* base);
};

// Entry points a driver module exports.
int ZentrelDriverEntry(const ZentrelDriverHost* host);  // 1 on success
void ZentrelDriverUnload(void);
}

constexpr uint32_t kZentrelDriverAbiVersion = 1;
