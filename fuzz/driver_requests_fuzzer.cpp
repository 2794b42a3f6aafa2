// The emulated driver's request handling: any machine, then requests with any codes,
// sizes, records and addresses.
#include <cstddef>
#include <cstdint>

#include "support/driver_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zentrel::fuzzing::RunDriverInput(data, size);
  return 0;
}
