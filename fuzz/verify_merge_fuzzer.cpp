// Verification and the keep-data merge on a parsed pair: the ROM copy and a new image.
#include <cstddef>
#include <cstdint>

#include "support/verify_merge_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zentrel::fuzzing::RunVerifyMergeInput(data, size);
  return 0;
}
