// The Award-layout parser over any image bytes, as a new image or as the ROM copy.
#include <cstddef>
#include <cstdint>

#include "records/bios_image.h"
#include "support/parse_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zentrel::fuzzing::RunParseInput(zentrel::layout::kAward, data, size);
  return 0;
}
