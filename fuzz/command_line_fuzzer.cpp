// The command-line state machine over any text, in place and on a copy.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_options.h"
#include "app/run_state.h"
#include "support/fuzz_check.h"

namespace {

using zentrel::RunOptionsRecord;

// The switches hold 0 or 1 whatever the text.
constexpr int32_t RunOptionsRecord::*kFlags[] = {
    &RunOptionsRecord::keepDmiData,      &RunOptionsRecord::keepPassword,   &RunOptionsRecord::keepBootBlock,
    &RunOptionsRecord::keepAll,          &RunOptionsRecord::clearDmiData,   &RunOptionsRecord::executeFromNewBios,
    &RunOptionsRecord::loadDefaultCmos,  &RunOptionsRecord::force,          &RunOptionsRecord::silent,
    &RunOptionsRecord::remote,           &RunOptionsRecord::fileNameRelative, &RunOptionsRecord::fileNameGiven,
    &RunOptionsRecord::commandLineOptions, &RunOptionsRecord::helpRequested, &RunOptionsRecord::useBootCounter,
    &RunOptionsRecord::reboot,           &RunOptionsRecord::shutdown,
};

void CheckOptions() {
  for (auto flag : kFlags) FUZZ_CHECK(zentrel::RunOptions.*flag == 0 || zentrel::RunOptions.*flag == 1);
  FUZZ_CHECK(std::memchr(zentrel::RunOptions.fileName, '\0', sizeof zentrel::RunOptions.fileName) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel;
  const std::string text(reinterpret_cast<const char*>(data), size);

  ResetRunState();
  StoreDefaultOptions();
  ParseCommandLine(text);
  CheckOptions();
  const RunOptionsRecord fromCopy = RunOptions;

  // In place, on a C string of the same text: the same options.
  ResetRunState();
  StoreDefaultOptions();
  std::vector<char> inPlace(text.begin(), text.end());
  inPlace.push_back('\0');
  ParseCommandLine(inPlace.data());
  CheckOptions();
  FUZZ_CHECK(std::memcmp(fromCopy.fileName, RunOptions.fileName, sizeof RunOptions.fileName) == 0);
  for (auto flag : kFlags) FUZZ_CHECK(fromCopy.*flag == RunOptions.*flag);
  ResetRunState();
  return 0;
}
