// The tools' command lines through getopt_long: what each argument is taken as, in order.
#include "tools/tool_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentrel::tools {
namespace {

const ToolOption kOptions[] = {{"json"}, {"layout", true}, {"loaded"}, {"file", true}, {"help", false, 'h'}};

// One line per argument: "option NAME=VALUE", "positional TEXT", "unknown TEXT", "missing TEXT".
std::vector<std::string> Events(const std::vector<std::string>& args, size_t stopAfter = 100) {
  std::vector<std::string> events;
  const bool whole = ForEachToolArgument(args, kOptions, [&](const ToolArgument& a) {
    switch (a.kind) {
      case ArgumentKind::Option: events.push_back("option " + a.name + "=" + a.value); break;
      case ArgumentKind::Positional: events.push_back("positional " + a.text); break;
      case ArgumentKind::Unknown: events.push_back("unknown " + a.text); break;
      case ArgumentKind::MissingValue: events.push_back("missing " + a.text); break;
    }
    return events.size() < stopAfter;
  });
  if (!whole) events.push_back("stopped");
  return events;
}

TEST(ToolArgumentsTest, EachArgumentIsTakenInItsPlace) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {{}, {}},
      {{"--json", "rom.bin"}, {"option json=", "positional rom.bin"}},
      {{"rom.bin", "--layout", "award", "second"}, {"positional rom.bin", "option layout=award", "positional second"}},
      {{"--layout=phoenix"}, {"option layout=phoenix"}},
      // A value is the next argument whatever it looks like.
      {{"--file", "--json"}, {"option file=--json"}},
      // A unique beginning stands for the whole name; one that fits two names does not.
      {{"--js", "--lay", "corvane"}, {"option json=", "option layout=corvane"}},
      {{"--lo"}, {"option loaded="}},
      {{"--l", "x"}, {"unknown --l", "positional x"}},
      {{"--everything"}, {"unknown --everything"}},
      {{"--json=1"}, {"unknown --json=1"}},
      {{"-x"}, {"unknown -x"}},
      {{"-h"}, {"option help="}},
      {{"--layout"}, {"missing --layout"}},
      {{"--json", "--file"}, {"option json=", "missing --file"}},
      // After "--" nothing is an option.
      {{"--", "--json", "-h"}, {"positional --json", "positional -h"}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(Events(c.args), c.events) << line;
  }
}

TEST(ToolArgumentsTest, TheToolStopsTheScan) {
  EXPECT_EQ(Events({"--everything", "--json", "rom.bin"}, 1), (std::vector<std::string>{"unknown --everything", "stopped"}));
  // The next scan starts afresh, not where the stopped one left off.
  EXPECT_EQ(Events({"--json"}), (std::vector<std::string>{"option json="}));
}

}  // namespace
}  // namespace zentrel::tools
