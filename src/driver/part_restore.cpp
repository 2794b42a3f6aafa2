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

bool ReadPartBack(FlashChip& chip, const PartImage& before, const uint8_t* bytes, uint32_t offset, uint32_t length,
                  PartReadBack* readBack, std::string* error) {
  const uint32_t size = chip.PartSize();
  const uint32_t end = offset + length;
  std::vector<uint8_t> piece(std::min(size, kReadBackPiece));
  std::vector<uint8_t> was(piece.size());
  DifferenceTally unexpected;
  DifferenceTally changed;
  for (uint32_t start = 0; start < size; start += kReadBackPiece) {
    const uint32_t pieceLength = std::min(size - start, kReadBackPiece);
    const uint32_t pieceEnd = start + pieceLength;
    if (!chip.ReadPartRange(start, pieceLength, piece.data(), error)) return false;
    if (!before.Read(start, pieceLength, was.data())) {
      *error = "the part as it was before could not be read again";
      return false;
    }
    changed.Add(piece.data(), was.data(), start, pieceLength);
    // What the write should have left: before's bytes up to the range, the range's own,
    // before's after it; the three parts of this piece in turn.
    const uint32_t rangeStart = std::clamp(offset, start, pieceEnd);
    const uint32_t rangeEnd = std::clamp(end, start, pieceEnd);
    unexpected.Add(piece.data(), was.data(), start, rangeStart - start);
    unexpected.Add(piece.data() + (rangeStart - start), bytes + (rangeStart - offset), rangeStart,
                   rangeEnd - rangeStart);
    unexpected.Add(piece.data() + (rangeEnd - start), was.data() + (rangeEnd - start), rangeEnd, pieceEnd - rangeEnd);
  }
  readBack->unexpected = unexpected.Difference();
  readBack->changed = changed.Difference();
  return true;
}

PartDifference WriteBack(FlashChip& chip, const PartImage& wanted, std::string* error) {
  const uint32_t size = chip.PartSize();
  // The bytes to write back, whole: in memory already, or read from where they were kept
  // (a failed write is the rare path that needs them so).
  std::vector<uint8_t> copy;
  const uint8_t* bytes = wanted.Bytes();
  if (bytes == nullptr) {
    copy.resize(size);
    if (!wanted.Read(0, size, copy.data())) {
      *error = "the part as it was before could not be read again";
      return AllOf(size);
    }
    bytes = copy.data();
  }
  // No reference is handed over: what the part holds after a failed write is known only
  // to the part, and the back end reads it to erase and write only the blocks that differ.
  std::string writeError;
  const bool wrote = chip.Write(bytes, nullptr, 0, size, WriteKind::Restore, &writeError);
  PartReadBack readBack;
  if (!ReadPartBack(chip, wanted, bytes, 0, size, &readBack, error)) {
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
  std::unique_ptr<PartImage> current;
  if (chip.Hold(&outcome.error)) current = KeepPart(chip, &outcome.error);
  if (!current) {
    outcome.read = false;
  } else {
    // A region's backup goes where the region lies; the rest of the part stays.
    const uint32_t offset = length == size ? 0 : chip.RegionStart();
    std::vector<uint8_t> was(std::min(length, kReadBackPiece));
    DifferenceTally differed;
    for (uint32_t done = 0; done < length && outcome.read; done += kReadBackPiece) {
      const uint32_t piece = std::min(length - done, kReadBackPiece);
      outcome.read = current->Read(offset + done, piece, was.data());
      if (outcome.read) differed.Add(was.data(), backup + done, offset + done, piece);
    }
    outcome.differed = differed.Difference();
    if (!outcome.read) {
      outcome.error = "the part could not be read";
    } else if (outcome.differed.Any()) {
      std::string writeError;
      const bool wrote = chip.Write(backup, current->Bytes(), offset, length, WriteKind::Restore, &writeError);
      PartReadBack readBack;
      if (!ReadPartBack(chip, *current, backup, offset, length, &readBack, &outcome.error)) {
        if (!wrote) outcome.error = writeError + "; " + outcome.error;
        outcome.left = AllOf(size);
      } else {
        if (!wrote) outcome.error = writeError;
        outcome.left = readBack.unexpected;
      }
    }
  }
  current.reset();
  chip.LetGo();
  chip.Unlock();
  return outcome;
}

}  // namespace zentrel::driver
