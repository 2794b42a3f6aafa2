// The tools' command lines, read by getopt_long: long options with or without a value
// (given as the next argument or after '='), a unique beginning of a long name for the
// whole, and the arguments that are no option, in their order. Each tool says in its
// own words what is wrong with an argument.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zentrel::tools {

struct ToolOption {
  std::string name;  // without the leading "--"
  bool takesValue = false;
  char shortName = 0;  // 0 for none
};

enum class ArgumentKind {
  Option,        // a known option: name (the long one) and value
  Positional,    // an argument that is no option: text
  Unknown,       // an option that is not known, or that is given a value it does not take
  MissingValue,  // an option that takes a value, the last argument
};

struct ToolArgument {
  ArgumentKind kind = ArgumentKind::Positional;
  std::string name;   // the option's long name, for Option
  std::string value;  // its value, for Option
  std::string text;   // the argument as given
};

// Goes through args (without the program's name) in order, calling take for each
// argument; stops when take returns false and then returns false, else true.
bool ForEachToolArgument(const std::vector<std::string>& args, std::span<const ToolOption> options,
                         const std::function<bool(const ToolArgument&)>& take);

}  // namespace zentrel::tools
