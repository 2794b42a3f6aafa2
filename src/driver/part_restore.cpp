#include "driver/part_restore.h"

#include <cstring>
#include <vector>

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

RestoreOutcome RestorePart(FlashChip& chip, const uint8_t* backup, uint32_t length) {
  RestoreOutcome outcome;
  if (!chip.Lock(&outcome.error)) {
    outcome.busy = true;
    return outcome;
  }
  const uint32_t size = chip.PartSize();
  if (chip.Hold(&outcome.error)) {
    std::vector<uint8_t> current(size);
    std::vector<uint8_t> wanted(size);
    if (!chip.ReadPart(current.data(), &outcome.error)) {
      outcome.read = false;
    } else {
      // A region's backup goes where the region lies; the rest of the part stays.
      wanted = current;
      std::memcpy(wanted.data() + (length == size ? 0 : chip.RegionStart()), backup, length);
      outcome.differed = DifferenceOf(wanted.data(), current.data(), size);
      outcome.left = WriteBack(chip, wanted.data(), current.data(), &outcome.error);
    }
  } else {
    outcome.read = false;
  }
  chip.LetGo();
  chip.Unlock();
  return outcome;
}

}  // namespace zentrel::driver
