// The command-line state machine over any arguments (the input split at its NUL bytes,
// as argv splits them), and the long options in front of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "startup/command_line.h"
#include "startup/long_options.h"
#include "records/run_options.h"
#include "records/run_state.h"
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
    &RunOptionsRecord::reboot,           &RunOptionsRecord::shutdown,       &RunOptionsRecord::fileNameCut,
};

void CheckOptions() {
  for (auto flag : kFlags) FUZZ_CHECK(zentrel::RunOptions.*flag == 0 || zentrel::RunOptions.*flag == 1);
  FUZZ_CHECK(std::memchr(zentrel::RunOptions.fileName, '\0', sizeof zentrel::RunOptions.fileName) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel;
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }

  // The long options go first; whatever they leave is what the parser sees. Their
  // output is thrown away.
  std::FILE* sink = std::fopen("/dev/null", "w");
  FUZZ_CHECK(sink != nullptr);
  const LongOptionOutcome outcome = TakeLongOptions(arguments, UpdaterLongOptions(), sink, sink, "zentrel");
  std::fclose(sink);
  FUZZ_CHECK(outcome.rest.size() <= arguments.size());
  if (outcome.exitStatus) return 0;

  ResetRunState();
  StoreDefaultOptions();
  ParseCommandLine(outcome.rest);
  CheckOptions();
  // A name is kept only from a /F: argument, and never longer than it was given.
  const size_t nameLength = strnlen(RunOptions.fileName, sizeof RunOptions.fileName);
  FUZZ_CHECK((nameLength > 0) == (RunOptions.fileNameGiven == 1));
  if (nameLength > 0) FUZZ_CHECK(size >= nameLength + 3);
  ResetRunState();
  return 0;
}
