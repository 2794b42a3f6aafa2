#include "tools/tool_arguments.h"

#include <getopt.h>

#include <string>
#include <vector>

namespace zentrel::tools {

bool ForEachToolArgument(const std::vector<std::string>& args, std::span<const ToolOption> options,
                         const std::function<bool(const ToolArgument&)>& take) {
  // getopt_long may reorder and writes through argv: it gets copies.
  std::vector<std::string> copies;
  copies.reserve(args.size() + 1);
  copies.push_back("tool");
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& copy : copies) argv.push_back(copy.data());
  argv.push_back(nullptr);

  std::vector<option> table;
  // '-': arguments that are no option come back in their place; ':': a missing value
  // is told apart from an unknown option.
  std::string shortNames = "-:";
  for (size_t i = 0; i < options.size(); ++i) {
    const int has = options[i].takesValue ? required_argument : no_argument;
    table.push_back(option{options[i].name.c_str(), has, nullptr, static_cast<int>(256 + i)});
    if (options[i].shortName) {
      shortNames += options[i].shortName;
      if (options[i].takesValue) shortNames += ':';
    }
  }
  table.push_back(option{nullptr, 0, nullptr, 0});

  const int argc = static_cast<int>(copies.size());
  opterr = 0;  // the tool says what is wrong, in its words
  optind = 0;  // a fresh scan: a test parses many command lines in one process
  for (;;) {
    const int at = optind == 0 ? 1 : optind;
    const int found = getopt_long(argc, argv.data(), shortNames.c_str(), table.data(), nullptr);
    if (found == -1) break;
    ToolArgument argument;
    argument.text = at < argc ? copies[static_cast<size_t>(at)] : std::string();
    if (found == 1) {
      argument.kind = ArgumentKind::Positional;
      argument.text = optarg;
    } else if (found == ':') {
      argument.kind = ArgumentKind::MissingValue;
    } else if (found == '?') {
      argument.kind = ArgumentKind::Unknown;
    } else {
      size_t index = static_cast<size_t>(found - 256);
      if (found < 256) {
        for (index = 0; index < options.size() && options[index].shortName != found; ++index) {
        }
      }
      argument.kind = ArgumentKind::Option;
      argument.name = options[index].name;
      if (optarg) argument.value = optarg;
    }
    if (!take(argument)) return false;
  }
  // What follows "--" is no option, whatever it looks like.
  for (int i = optind; i < argc; ++i) {
    ToolArgument argument;
    argument.text = copies[static_cast<size_t>(i)];
    if (!take(argument)) return false;
  }
  return true;
}

}  // namespace zentrel::tools
