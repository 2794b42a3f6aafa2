// The driver's answer to one frame of the flash codec, apart from the kernel's headers
// so that it builds as C++ with the codec while the kernel glue stays C.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Answers the frame in (inLength bytes) with a reply frame written to out: the reply's
// length, or 0 for a frame that cannot be read or a reply that does not fit. in and
// out must not overlap.
unsigned long ZentrelServeFlashFrame(const unsigned char* in, unsigned long inLength, unsigned char* out,
                                     unsigned long outCapacity);

// The debugger's line for one request; the kernel glue supplies it.
void ZentrelFlashTrace(unsigned long code);

#ifdef __cplusplus
}
#endif
