// The Linux long options of the updater (--help, --version, ...). They are taken out
// of the arguments before the slash switches are parsed; every other argument goes on
// to the switch parser unchanged, one argument a unit. An argument that begins with
// "-" and is none of them is a usage error: a mistyped option must never let a run
// program the ROM as if it had not been given.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentrel {

// Whether an option takes a value: "--name=VALUE", or "--name VALUE" when the next
// argument does not begin with "-" (it is then the option's, never a slash switch).
enum class LongValue { None, Optional };

struct LongOption {
  std::string_view name;  // as typed, exactly: "--help"
  // Runs the option. An exit status ends the program there, before anything starts;
  // nullopt lets the run go on (the option is then listed as taken).
  std::optional<int> (*run)(std::FILE* out);
  LongValue value = LongValue::None;
};

// The updater's long options, in the order they are looked up.
const std::vector<LongOption>& UpdaterLongOptions();

struct LongOptionOutcome {
  std::optional<int> exitStatus;        // set when an option ended the program
  std::vector<std::string_view> taken;  // options that let the run go on, in order
  std::vector<std::string> rest;        // the arguments left for the switch parser
  // The values given to options that take one, in order.
  std::vector<std::pair<std::string_view, std::string>> values;
  bool Took(std::string_view name) const;
  // The last value given to name; nullopt when none was.
  std::optional<std::string> ValueOf(std::string_view name) const;
};

// The status of a usage error, as the tools end with.
constexpr int kUsageErrorStatus = 2;

// Takes the long options of table out of arguments (the program's name excluded),
// running each in turn; the first that returns an exit status ends the step. "--"
// ends the long options: it is dropped and the arguments after it are left as they are.
// An unknown "-" argument ends the step with kUsageErrorStatus and one line on err
// that begins with program.
LongOptionOutcome TakeLongOptions(const std::vector<std::string>& arguments,
                                  const std::vector<LongOption>& table, std::FILE* out, std::FILE* err,
                                  std::string_view program);

}  // namespace zentrel
