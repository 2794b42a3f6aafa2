#include "image/checksum.h"

namespace zentrel {

uint16_t SumBytes(const uint8_t* data, size_t size) {
  if (!data) return 0;
  // A 32-bit sum wraps at a multiple of 65536, so its low 16 bits stay the wanted sum;
  // the plain loop lets the compiler add many bytes per step.
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<uint16_t>(sum);
}

int ComputeChecksum(BiosImage& record) {
  record.checksum = SumBytes(record.data, record.size);
  return 1;
}

}  // namespace zentrel
