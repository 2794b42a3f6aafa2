// The image checksum: the sum of all bytes of a record, as unsigned bytes, modulo 65536.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/bios_image.h"

namespace zentrel {

// Sets record.checksum to the sum of its size bytes at data modulo 65536. Always 1.
int ComputeChecksum(BiosImage& record);

// The same sum over any bytes (0 for none).
uint16_t SumBytes(const uint8_t* data, size_t size);

}  // namespace zentrel
