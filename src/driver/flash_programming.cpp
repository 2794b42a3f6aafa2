#include "driver/flash_programming.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/little_endian.h"
#include "driver/part_image.h"
#include "driver/part_restore.h"

namespace zentrel::driver {
namespace {

constexpr char kFlashModuleTag[4] = {'T', '!', 'F', 'R'};

ProgramReport Report(CallOutcome outcome, uint8_t ah, uint32_t length) {
  ProgramReport report;
  report.outcome = outcome;
  report.ah = ah;
  report.length = length;
  return report;
}

ProgramReport Refused(Refusal refusal, uint32_t length, std::string error) {
  ProgramReport report = Report(CallOutcome::Done, kAhWriteFailed, length);
  report.refusal = refusal;
  report.error = std::move(error);
  return report;
}

}  // namespace

ProgramReport FlashProgrammer::Program(const ProgramArguments& arguments) {
  std::string error;
  if (!chip_.Lock(&error)) return Refused(Refusal::Busy, arguments.length, error);
  ProgramReport report = ProgramLocked(arguments);
  chip_.Unlock();
  return report;
}

ProgramReport FlashProgrammer::ProgramLocked(const ProgramArguments& arguments) {
  if (machine_.config.programMs != 0 && sleep_) sleep_(machine_.config.programMs);

  const uint32_t length = arguments.length;
  const uint8_t* params = memory_.Resolve(arguments.paramsAddress, arguments.paramsLength);
  if (params == nullptr) return Report(CallOutcome::Refused, kAhBadAddress, length);
  const uint32_t imageAddress = arguments.imageFromParams ? LoadWord(params) : arguments.imageAddress;
  if (length == 0 || length > chip_.Size()) return Report(CallOutcome::Refused, kAhBadAddress, length);
  const uint8_t* image = memory_.Resolve(imageAddress, length);
  const uint8_t* lockTable = memory_.Resolve(arguments.lockTableAddress, machine_.RomBlocks() * 4);
  if (image == nullptr || lockTable == nullptr) return Report(CallOutcome::Refused, kAhBadAddress, length);

  // The firmware runs the flash program module it is pointed at; without its tag there
  // is nothing to run.
  const uint8_t* module = memory_.Resolve(arguments.moduleAddress, sizeof kFlashModuleTag);
  if (module == nullptr || std::memcmp(module, kFlashModuleTag, sizeof kFlashModuleTag) != 0) {
    return Report(CallOutcome::Done, kAhNotSupported, length);
  }
  if (machine_.config.programAh != kAhSuccess) return Report(CallOutcome::Done, machine_.config.programAh, length);

  // The part is reached only through what the driver opened; a folder swapped since
  // would make this run's result describe another machine than its path names.
  std::string error;
  if (!chip_.StillInPlace(&error)) return Refused(Refusal::FolderChanged, length, error);

  const bool writeBootBlock = (arguments.ecx & kProgramWriteBootBlock) != 0;
  const uint32_t written = writeBootBlock ? length : std::min(length, chip_.BootBlockOffset());
  ProgramReport report = Report(CallOutcome::Done, kAhSuccess, length);
  if (!chip_.Hold(&error)) {
    report.failure = ProgramResult::Unchanged;
    report.error = error;
  } else {
    WriteHeld(image, written, &report);
  }
  chip_.LetGo();
  if (report.refusal != Refusal::None) return Refused(report.refusal, length, report.error);
  if (!report.failure) {
    report.written = true;
    return report;
  }
  switch (*report.failure) {
    case ProgramResult::Unchanged: report.ah = kAhWriteFailed; break;
    case ProgramResult::Restored: report.ah = kAhWriteRestored; break;
    default: report.ah = kAhWriteIncomplete; break;
  }
  return report;
}

void FlashProgrammer::WriteHeld(const uint8_t* image, uint32_t written, ProgramReport* report) {
  const uint32_t partSize = chip_.PartSize();
  const uint32_t regionStart = chip_.RegionStart();
  report->partSize = partSize;
  // The part as it was, kept once (in memory, or the emulated ROM file that stood then):
  // what a failure is put back to, and what the part read back after the write is
  // compared with a piece at a time.
  std::string error;
  const std::unique_ptr<PartImage> before = KeepPart(chip_, &error);
  if (!before) {
    report->failure = ProgramResult::Unchanged;
    report->error = error;
    return;
  }
  // before is the one reference of this write: what was handed out to the caller must
  // still be there (another program's write since, from another system root or an
  // older image raced past the date check, is refused), and a failed write is put back
  // to it, never to what the caller read earlier.
  const auto readRegion = [&](uint32_t offset, uint32_t length, uint8_t* dest) {
    return before->Read(regionStart + offset, length, dest);
  };
  if (!served_.StillHeldBy(readRegion, chip_.Size())) {
    report->refusal = Refusal::RomChanged;
    report->error = "the ROM no longer holds what was read from it";
    return;
  }
  const bool wrote = chip_.Write(image, before->Bytes(), regionStart, written, WriteKind::Update, &error);
  std::string readError;
  PartReadBack readBack;
  if (!ReadPartBack(chip_, *before, image, regionStart, written, &readBack, &readError)) {
    report->failure = ProgramResult::Damaged;
    report->error = (wrote ? std::string() : error + "; ") + "the part could not be read back: " + readError;
    report->left = PartDifference{partSize, TallyBlocks(partSize), 0, partSize - 1};  // unknown: all of it
    return;
  }
  report->changed = readBack.changed;
  const PartDifference& unexpected = readBack.unexpected;
  if (wrote && !unexpected.Any()) return;
  if (wrote) {
    char where[96];
    std::snprintf(where, sizeof where, "the part reads back other bytes than written from 0x%x to 0x%x",
                  unexpected.first, unexpected.last);
    error = where;
  }
  report->error = error;
  if (!report->changed->Any()) {
    report->failure = ProgramResult::Unchanged;
    return;
  }
  std::string restoreError;
  report->left = WriteBack(chip_, *before, &restoreError);
  report->failure = report->left.Any() ? ProgramResult::Damaged : ProgramResult::Restored;
  if (!restoreError.empty()) report->error += "; writing it back: " + restoreError;
}

}  // namespace zentrel::driver
