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
      {"--restore", TakeCheck, LongValue::Optional},
      {"--restore-anyway", TakeCheck},
      {"--quiet", TakeCheck},
  };
  return table;
}

std::optional<std::string> LongOptionOutcome::ValueOf(std::string_view name) const {
  std::optional<std::string> value;
  for (const auto& [option, given] : values) {
    if (option == name) value = given;
  }
  return value;
}

bool LongOptionOutcome::Took(std::string_view name) const {
  return std::find(taken.begin(), taken.end(), name) != taken.end();
}

LongOptionOutcome TakeLongOptions(const std::vector<std::string>& arguments,
                                  const std::vector<LongOption>& table, std::FILE* out, std::FILE* err,
                                  std::string_view program) {
  LongOptionOutcome outcome;
  bool optionsEnded = false;
  for (size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (optionsEnded) {
      outcome.rest.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=VALUE" for an option that takes a value.
    std::optional<std::string> value;
    const auto option = std::find_if(table.begin(), table.end(), [&](const LongOption& o) {
      if (o.name == argument) return true;
      if (o.value == LongValue::None || argument.size() <= o.name.size() + 1) return false;
      if (argument.compare(0, o.name.size(), o.name) != 0 || argument[o.name.size()] != '=') return false;
      value = argument.substr(o.name.size() + 1);
      return true;
    });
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
    // "--name VALUE": the next argument is the option's when it is no option itself,
    // whatever it begins with otherwise ("/" included).
    if (!value && option->value == LongValue::Optional && index + 1 < arguments.size() &&
        !arguments[index + 1].empty() && arguments[index + 1].front() != '-') {
      value = arguments[++index];
    }
    outcome.exitStatus = option->run(out);
    if (outcome.exitStatus) return outcome;
    outcome.taken.push_back(option->name);
    if (value) outcome.values.emplace_back(option->name, *value);
  }
  return outcome;
}

}  // namespace zentrel
