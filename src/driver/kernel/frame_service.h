// The driver's answer to one frame of the flash codec, apart from the kernel's headers
// so that it builds as C++ with the codec while the kernel glue stays C.
#pragma once

#include <stdint.h>

#include "driver/kernel/machine_files.h"

#ifdef __cplusplus
extern "C" {
#endif

// Starts emulating the machine of files (read through them from then on): 1, or 0
// with the reason as a line of text in reason (capacity bytes with its NUL). Also
// what the machine's FAULTS SERVICE_START_MS asks the start to take, in *startMs.
int ZentrelStartMachine(const ZentrelMachineFiles* files, char* reason, uint32_t capacity, uint32_t* startMs);

// Answers the frame in (inLength bytes) with a reply frame written to out: the reply's
// length, or 0 for a frame that cannot be read or a reply that does not fit. The
// buffers the request carries are lent to the driver where they lie in in, which the
// request may change; in and out must not overlap. One frame at a time.
uint32_t ZentrelServeFlashFrame(uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outCapacity);

// The debugger's line for one request; the kernel glue supplies it.
void ZentrelFlashTrace(uint32_t code);

#ifdef __cplusplus
}
#endif
