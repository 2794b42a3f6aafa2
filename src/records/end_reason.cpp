#include "records/end_reason.h"

#include <cstring>
#include <iterator>

#include "records/run_state.h"

namespace zentrel {
namespace {

std::string noted;
bool said = false;

constexpr const char* kMeanings[] = {
    "success",                                                     // 0
    "the image's checksum is wrong or the image is damaged",       // 1
    "the image's size is wrong",                                   // 2
    "the model ID of the image differs from the machine's",        // 3
    "the image is not newer than the BIOS",                        // 4
    "programming the flash ROM failed",                            // 5
    "the flash device or the driver failed",                       // 6
    "the firmware does not support the program",                   // 7
    "another instance of Zentrel is running",                      // 8
    "the image file could not be opened",                          // 9
    "the image could not be read",                                 // 10
    "the BIOS signature is missing",                               // 11
    "there is no memory for the ROM copy",                         // 12
    "the driver could not start and the user is not an administrator",  // 13
    "the user kept the DMI data",                                  // 14
    "the user kept the boot block",                                // 15
    "the power check failed",                                      // 16
    "the usage was asked for",                                     // 17
    "a file or folder the run needs cannot be used",               // 18
    "the image was refused before programming",                    // 19
};

}  // namespace

void NoteEndReason(std::string_view text) {
  if (noted.empty()) noted = std::string(text);
}

void NoteEndReasonSaid() { said = true; }

const char* ResultCodeMeaning(int resultCode) {
  if (resultCode < 0 || resultCode >= static_cast<int>(std::size(kMeanings))) return "the run failed";
  return kMeanings[resultCode];
}

std::string EndReasonLine(int resultCode, int exitStatus) {
  if (exitStatus == 0 || RunOptions.quiet || said) return {};
  const std::string name(RunOptions.exeName, strnlen(RunOptions.exeName, sizeof RunOptions.exeName));
  // The box's own words, and what the status stands for beside them.
  std::string reason = noted;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  reason = reason.empty() ? ResultCodeMeaning(resultCode) : reason + " (" + ResultCodeMeaning(resultCode) + ")";
  for (char& c : reason) {
    if (c == '\n') c = ' ';
  }
  return (name.empty() ? std::string("zentrel") : name) + ": ends with status " + std::to_string(exitStatus) + ": " +
         reason + "\n";
}

void ResetEndReason() {
  noted.clear();
  said = false;
}

}  // namespace zentrel
