#include "flash/check_report.h"

#include <atomic>
#include <cstdio>
#include <iterator>
#include <string>

#include "records/run_options.h"
#include "records/run_state.h"
#include "firmware/rom_info.h"
#include "flash/check_json.h"
#include "records/bios_image.h"

namespace zentrel {
namespace {

std::atomic<bool> reported{false};

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string Identity(const RomIdentity& identity) {
  return "model " + identity.modelId + ", version " + identity.version + ", date " + identity.date + ", checksum " +
         Hex(identity.checksum);
}

std::string StatusLine(int exitCode) {
  const int status = ExitStatusOf(exitCode);
  if (exitCode == 0) return "Check only: the update would go ahead (status 0); nothing was programmed.\n";
  return std::string("Check only: the update would end with status ") + std::to_string(status) + ": " +
         ExitCodeMeaning(exitCode) + "; nothing was programmed.\n";
}

}  // namespace

const char* ExitCodeMeaning(int exitCode) {
  // Indexed by exit code, so the order is fixed: entry 5 is the failed programming, entry 12 the
  // missing memory for the ROM copy. A new code needs its text at its own position.
  static constexpr const char* kMeanings[] = {
      "the update would go ahead",
      "the image checksum is wrong",
      "the image size is wrong or zero",
      "the model ID differs",
      "the image is not newer than the BIOS",
      "programming failed",
      "the flash device failed",
      "the firmware refused the program",
      "another instance runs",
      "the image file could not be opened",
      "the image file could not be read",
      "the BIOS signature is missing",
      "no memory for the ROM copy",
      "the driver could not start (not an administrator)",
      "the DMI data question was answered No",
      "the boot block question was answered No",
      "the power check failed",
      "help was asked",
      "a file or folder the run needs cannot be used",
      "the image was refused before programming",
  };
  if (exitCode < 0 || exitCode >= static_cast<int>(std::size(kMeanings))) return "the run failed";
  return kMeanings[exitCode];
}

void PrintCheckReport(const UpdateRecord& record) {
  reported = true;
  if (RunOptions.checkJson) {
    std::fputs(CheckReportJson(record).c_str(), stdout);
    std::fflush(stdout);
    return;
  }
  std::string text = StatusLine(record.resultCode);
  text += "layout: " + record.layout + "\n";
  text += "before: " + Identity(record.before) + "\n";
  text += "after:  " + (record.after ? Identity(*record.after) : std::string("not merged")) + "\n";
  if (record.after) {
    text += "kept areas:" + std::string(record.keptAreas.empty() ? " none\n" : "\n");
    for (const KeptAreaRecord& area : record.keptAreas) {
      text += "  " + area.name + " at " + Hex(area.offset) + ", " + std::to_string(area.length) + " bytes\n";
    }
    for (const NotKeptRecord& area : record.notKept) text += "not kept: " + area.name + ": " + area.reason + "\n";
    const uint32_t bootBlock = RomInfo.size > kRomBlockSize ? RomInfo.size - kRomBlockSize : 0;
    text += "boot block: " + record.bootBlock + " (the top " + std::to_string((RomInfo.size - bootBlock) / 1024) +
            " KiB, at " + Hex(bootBlock) + (record.bootBlock == "kept" ? ", stays as it is)\n" : ", is written)\n");
  }
  std::string checks;
  for (const std::string& check : record.verification) checks += (checks.empty() ? "" : ", ") + check;
  text += "verification: " + (checks.empty() ? std::string("none") : checks) + "\n";
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void PrintCheckEndedEarly() {
  if (reported.exchange(true)) return;
  std::fputs((RunOptions.checkJson ? CheckEndedEarlyJson(ExitCode) : StatusLine(ExitCode)).c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace zentrel
