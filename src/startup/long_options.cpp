#include "startup/long_options.h"

#include <algorithm>

#include "records/string_table.h"
#include "version.h"

namespace zentrel {
namespace {

// The Help button's usage text: a Linux user asks for it with --help.
std::optional<int> PrintUsage(std::FILE* out) {
  const std::string usage = LoadStringResource(strings::kUsage);
  std::fwrite(usage.data(), 1, usage.size(), out);
  return std::fflush(out) == 0 ? 0 : 1;
}

std::optional<int> PrintVersion(std::FILE* out) {
  // "program (package) version", as the tools and manual-page generators write it.
  std::fputs("zentrel (Zentrel) " ZENTREL_VERSION_TEXT "\n", out);
  return std::fflush(out) == 0 ? 0 : 1;
}

// The run goes on; RunOptions.checkOnly, checkJson and quiet are set from the outcome.
std::optional<int> TakeCheck(std::FILE*) { return std::nullopt; }

}  // namespace

const std::vector<LongOption>& UpdaterLongOptions() {
  static const std::vector<LongOption> table = {
      {"--help", PrintUsage},
      {"-h", PrintUsage},
      {"--version", PrintVersion},
      {"--check", TakeCheck},
      {"--json", TakeCheck},
      {"--quiet", TakeCheck},
  };
  return table;
}

bool LongOptionOutcome::Took(std::string_view name) const {
  return std::find(taken.begin(), taken.end(), name) != taken.end();
}

LongOptionOutcome TakeLongOptions(const std::vector<std::string>& arguments,
                                  const std::vector<LongOption>& table, std::FILE* out, std::FILE* err,
                                  std::string_view program) {
  LongOptionOutcome outcome;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    if (optionsEnded) {
      outcome.rest.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const auto option = std::find_if(table.begin(), table.end(),
                                     [&](const LongOption& o) { return o.name == argument; });
    if (option == table.end()) {
      if (!argument.empty() && argument.front() == '-') {
        const std::string name(program);
        std::fprintf(err, "%s: unknown option '%s' (%s --help lists the options)\n", name.c_str(),
                     argument.c_str(), name.c_str());
        std::fflush(err);
        outcome.exitStatus = kUsageErrorStatus;
        return outcome;
      }
      outcome.rest.push_back(argument);
      continue;
    }
    outcome.exitStatus = option->run(out);
    if (outcome.exitStatus) return outcome;
    outcome.taken.push_back(option->name);
  }
  return outcome;
}

}  // namespace zentrel
