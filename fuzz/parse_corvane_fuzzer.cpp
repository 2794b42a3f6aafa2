// The Corvane-layout parser over any image bytes, as a new image or as the ROM copy.
#include <cstddef>
#include <cstdint>

#include "support/parse_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zentrel::fuzzing::RunParseInput(/*neither layout bit*/ 0, data, size);
  return 0;
}
