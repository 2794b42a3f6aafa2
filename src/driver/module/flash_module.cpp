// flash.sys: the entry points of the emulated driver module.
#include "platform/driver_abi.h"

extern "C" int ZentrelDriverEntry(const ZentrelDriverHost*) { return 0; }
extern "C" void ZentrelDriverUnload(void) {}
