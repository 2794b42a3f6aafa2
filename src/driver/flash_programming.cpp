#include "driver/flash_programming.h"

#include <cstring>

#include "driver/little_endian.h"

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
  chip_.ForgetReference();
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
  if (!chip_.ReadReference(&error)) {
    ProgramReport report = Report(CallOutcome::Done, kAhWriteFailed, length);
    report.failure = ProgramResult::Unchanged;
    report.error = error;
    return report;
  }
  // What the caller read and merged from must still be there: another program's write
  // since (another system root, an older image raced past the date check) is refused.
  const std::span<const uint8_t> reference = chip_.Reference();
  if (!served_.StillHeldBy(reference.data(), static_cast<uint32_t>(reference.size()))) {
    return Refused(Refusal::RomChanged, length, "the ROM no longer holds what was read from it");
  }

  const bool writeBootBlock = (arguments.ecx & kProgramWriteBootBlock) != 0;
  const ProgramResult result = chip_.Program(image, length, writeBootBlock, &error);
  switch (result) {
    case ProgramResult::Written: {
      ProgramReport report = Report(CallOutcome::Done, kAhSuccess, length);
      report.written = true;
      return report;
    }
    case ProgramResult::BadLength:
      return Report(CallOutcome::Refused, kAhBadAddress, length);
    case ProgramResult::Unchanged:
    case ProgramResult::Changed:
      break;
  }
  ProgramReport report = Report(CallOutcome::Done, result == ProgramResult::Changed ? kAhWriteIncomplete : kAhWriteFailed, length);
  report.failure = result;
  report.error = error;
  return report;
}

}  // namespace zentrel::driver
