#include "driver/part_restore.h"

#include <algorithm>
#include <vector>

namespace zentrel::driver {
namespace {

// The pieces a part is read back in: one erase block of the usual chips' largest kind.
constexpr uint32_t kReadBackPiece = kPartBlockSize;

// Every byte unknown: the part could not be read.
PartDifference AllOf(uint32_t size) { return PartDifference{size, TallyBlocks(size), 0, size - 1}; }

}  // namespace

bool ReadPartBack(FlashChip& chip, const uint8_t* before, const uint8_t* bytes, uint32_t offset, uint32_t length,
                  PartReadBack* readBack, std::string* error) {
  const uint32_t size = chip.PartSize();
  const uint32_t end = offset + length;
  std::vector<uint8_t> piece(std::min(size, kReadBackPiece));
  DifferenceTally unexpected;
  DifferenceTally changed;
  for (uint32_t start = 0; start < size; start += kReadBackPiece) {
    const uint32_t pieceLength = std::min(size - start, kReadBackPiece);
    const uint32_t pieceEnd = start + pieceLength;
    if (!chip.ReadPartRange(start, pieceLength, piece.data(), error)) return false;
    changed.Add(piece.data(), before + start, start, pieceLength);
    // What the write should have left: before's bytes up to the range, the range's own,
    // before's after it; the three parts of this piece in turn.
    const uint32_t rangeStart = std::clamp(offset, start, pieceEnd);
    const uint32_t rangeEnd = std::clamp(end, start, pieceEnd);
    unexpected.Add(piece.data(), before + start, start, rangeStart - start);
    unexpected.Add(piece.data() + (rangeStart - start), bytes + (rangeStart - offset), rangeStart,
                   rangeEnd - rangeStart);
    unexpected.Add(piece.data() + (rangeEnd - start), before + rangeEnd, rangeEnd, pieceEnd - rangeEnd);
  }
  readBack->unexpected = unexpected.Difference();
  readBack->changed = changed.Difference();
  return true;
}

PartDifference WriteBack(FlashChip& chip, const uint8_t* wanted, std::string* error) {
  const uint32_t size = chip.PartSize();
  // No reference is handed over: what the part holds after a failed write is known only
  // to the part, and the back end reads it to erase and write only the blocks that differ.
  std::string writeError;
  const bool wrote = chip.Write(wanted, nullptr, 0, size, WriteKind::Restore, &writeError);
  PartReadBack readBack;
  if (!ReadPartBack(chip, wanted, wanted, 0, size, &readBack, error)) {
    if (!wrote) *error = writeError + "; " + *error;
    return AllOf(size);
  }
  if (!wrote) *error = writeError;
  return readBack.unexpected;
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
    if (!chip.ReadPart(current.data(), &outcome.error)) {
      outcome.read = false;
    } else {
      // A region's backup goes where the region lies; the rest of the part stays.
      const uint32_t offset = length == size ? 0 : chip.RegionStart();
      DifferenceTally differed;
      differed.Add(current.data() + offset, backup, offset, length);
      outcome.differed = differed.Difference();
      if (outcome.differed.Any()) {
        std::string writeError;
        const bool wrote = chip.Write(backup, current.data(), offset, length, WriteKind::Restore, &writeError);
        PartReadBack readBack;
        if (!ReadPartBack(chip, current.data(), backup, offset, length, &readBack, &outcome.error)) {
          if (!wrote) outcome.error = writeError + "; " + outcome.error;
          outcome.left = AllOf(size);
        } else {
          if (!wrote) outcome.error = writeError;
          outcome.left = readBack.unexpected;
        }
      }
    }
  } else {
    outcome.read = false;
  }
  chip.LetGo();
  chip.Unlock();
  return outcome;
}

}  // namespace zentrel::driver
