#include "driver/flash_programming.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/little_endian.h"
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

}  // namespace

ProgramReport FlashProgrammer::Program(const ProgramArguments& arguments) {
  std::string error;
  if (!chip_.Lock(&error)) {
    ProgramReport report = Report(CallOutcome::Done, kAhWriteFailed, arguments.length);
    report.busy = true;
    report.error = error;
    return report;
  }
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

  const bool writeBootBlock = (arguments.ecx & kProgramWriteBootBlock) != 0;
  const uint32_t written = writeBootBlock ? length : std::min(length, chip_.BootBlockOffset());
  ProgramReport report = Report(CallOutcome::Done, kAhSuccess, length);
  std::string error;
  if (!chip_.Hold(&error)) {
    report.failure = ProgramResult::Unchanged;
    report.error = error;
  } else {
    WriteHeld(image, written, &report);
  }
  chip_.LetGo();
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
  // One buffer holds the part as it was (what a failure is put back to); the other the
  // bytes the write should leave, then what the part holds after it.
  std::vector<uint8_t> before(partSize);
  std::vector<uint8_t> now(partSize);
  std::string error;
  if (!chip_.ReadPart(before.data(), &error)) {
    report->failure = ProgramResult::Unchanged;
    report->error = error;
    return;
  }
  now = before;
  std::memcpy(now.data() + regionStart, image, written);
  const bool wrote = chip_.Write(now.data(), before.data(), regionStart, written, WriteKind::Update, &error);
  std::string readError;
  if (!chip_.ReadPart(now.data(), &readError)) {
    report->failure = ProgramResult::Damaged;
    report->error = (wrote ? std::string() : error + "; ") + "the part could not be read back: " + readError;
    report->left = PartDifference{partSize, TallyBlocks(partSize), 0, partSize - 1};  // unknown: all of it
    return;
  }
  report->changed = DifferenceOf(now.data(), before.data(), partSize);
  const PartDifference unexpected = DifferenceFromWrite(now.data(), before.data(), image, regionStart, written, partSize);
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
  report->left = WriteBack(chip_, before.data(), now.data(), &restoreError);
  report->failure = report->left.Any() ? ProgramResult::Damaged : ProgramResult::Restored;
  if (!restoreError.empty()) report->error += "; writing it back: " + restoreError;
}

}  // namespace zentrel::driver
