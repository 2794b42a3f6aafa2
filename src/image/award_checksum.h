// The checksum test of an Award-layout image: the bytes of its compressed-module area
// must sum, modulo 256, to the checksum byte that follows them.
#pragma once

#include "records/bios_image.h"

namespace zentrel {

// True when the sum of the bytes from the block holding the first "-lh5-" to the end
// given by "*BBSS*" and the "*BS1" layout type equals the byte after that end. False
// when a marker is missing, the layout type is not 5 to 8, the end lies before the
// start, or the checksum byte lies outside the image. Reads only record.data[0, size).
bool CheckAwardChecksum(const BiosImage& record);

}  // namespace zentrel
