#include "driver/driver_events.h"

#include <cstdio>

#include "driver/part_restore.h"

namespace zentrel::driver {

// Digits are not padded: 255 gives "0xff". The longest result, "0xffffffff", takes 11 bytes with
// its terminator and so fits the buffer.
std::string HexValue(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// The title must not be null, as it is appended to a std::string. Passing ah through HexValue
// widens it to a number, so it is not printed as a character.
std::string NtRequestLine(const char* title, uint32_t status, uint8_t ah) {
  return std::string("request title=") + title + " status=" + HexValue(status) + " ah=" + HexValue(ah);
}

std::string LegacyRequestLine(const char* title, uint32_t failure, uint8_t ah) {
  return std::string("request title=") + title + " failure=" + HexValue(failure) + " ah=" + HexValue(ah);
}

std::string MapRequestLine(const char* title, uint32_t physical, uint32_t length, uint32_t linear) {
  return std::string("request title=") + title + " phys=" + HexValue(physical) + " length=" + std::to_string(length) +
         " linear=" + HexValue(linear);
}

std::string FaultLine(const char* title, uint32_t error) {
  return std::string("request title=") + title + " error=" + std::to_string(error);
}

std::string InvalidRequestLine(uint32_t code, uint32_t inSize, uint32_t outSize, uint32_t error) {
  return "request title=invalid code=" + HexValue(code) + " in=" + std::to_string(inSize) +
         " out=" + std::to_string(outSize) + " error=" + std::to_string(error);
}

const char* RomStateName(ProgramResult result) {
  switch (result) {
    case ProgramResult::Written: return "written";
    case ProgramResult::BadLength: return "untouched";
    case ProgramResult::Unchanged: return "unchanged";
    case ProgramResult::Restored: return "restored";
    case ProgramResult::Damaged: return "damaged";
  }
  return "unknown";
}

std::string RestoreLine(uint32_t length, uint8_t ah, const RestoreOutcome& outcome) {
  std::string line = "restore length=" + std::to_string(length) + " ah=" + HexValue(ah) +
                     " differed=" + std::to_string(outcome.differed.bytes);
  if (outcome.left.Any()) line += " differs=" + HexValue(outcome.left.first) + "-" + HexValue(outcome.left.last);
  if (outcome.busy) line += " busy=1";
  if (!outcome.error.empty()) line += " error=" + outcome.error;
  return line;
}

std::string ProgramLine(const ProgramArguments& arguments, const ProgramReport& report) {
  std::string line = "program ecx=" + HexValue(arguments.ecx) + " length=" + std::to_string(report.length) +
                     " ah=" + HexValue(report.ah) + " written=" + (report.written ? "1" : "0") +
                     " module=" + HexValue(arguments.moduleAddress);
  // What the part holds after a failed write, and why it failed (the reason last: it
  // is free text).
  if (report.refusal == Refusal::Busy) line += " busy=1";
  if (report.refusal == Refusal::FolderChanged) line += " refused=folder-changed";
  if (report.refusal == Refusal::RomChanged) line += " refused=rom-changed";
  // What the write changed, measured from the part as read before and after it.
  if (report.changed) {
    line += " changed=" + std::to_string(report.changed->bytes) + " changed-blocks=" +
            std::to_string(report.changed->blocks) + "/" + std::to_string(TallyBlocks(report.partSize));
  }
  if (report.failure) line += std::string(" rom=") + RomStateName(*report.failure);
  if (report.failure == ProgramResult::Damaged) {
    line += " differs=" + HexValue(report.left.first) + "-" + HexValue(report.left.last);
  }
  if (!report.error.empty()) line += " error=" + report.error;
  return line;
}

}  // namespace zentrel::driver
