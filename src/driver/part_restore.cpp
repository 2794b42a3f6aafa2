#include "driver/part_restore.h"

namespace zentrel::driver {

PartDifference WriteBack(FlashChip& chip, const uint8_t* wanted, uint8_t* current, std::string* error) {
  const uint32_t size = chip.PartSize();
  const PartDifference differs = DifferenceOf(wanted, current, size);
  if (!differs.Any()) return differs;
  // current is the reference the back end compares with: only the erase blocks that
  // differ are erased and written, wherever in the part they lie.
  std::string writeError;
  const bool wrote = chip.Write(wanted, current, 0, size, WriteKind::Restore, &writeError);
  if (!chip.ReadPart(current, error)) {
    if (!wrote) *error = writeError + "; " + *error;
    return PartDifference{size, TallyBlocks(size), 0, size - 1};
  }
  if (!wrote) *error = writeError;
  return DifferenceOf(current, wanted, size);
}

}  // namespace zentrel::driver
