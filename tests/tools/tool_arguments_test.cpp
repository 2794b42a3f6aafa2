// The tools' command lines through getopt_long: what each argument is taken as, in order.
#include "tools/tool_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process_runner.h"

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

// Each tool's usage errors, through the real programs: status 2 and the first line of
// standard error in the tool's words, the usage after it.
TEST(ToolUsageTest, EachUsageErrorSaysWhatIsWrong) {
  struct Case {
    const char* tool;
    std::vector<std::string> arguments;
    const char* firstLine;
  };
  const Case cases[] = {
      {"zentrel-inspect", {"--layout"}, "zentrel-inspect: missing value after --layout"},
      {"zentrel-inspect", {"--bogus", "rom.bin"}, "zentrel-inspect: unexpected argument: --bogus"},
      {"zentrel-inspect", {"a.bin", "b.bin"}, "zentrel-inspect: unexpected argument: b.bin"},
      {"zentrel-inspect", {"--layout", "ami", "a.bin"}, "zentrel-inspect: unknown layout: ami"},
      {"zentrel-inspect", {"--base", "12k", "a.bin"}, "zentrel-inspect: not an address: 12k"},
      {"zentrel-inspect", {}, "zentrel-inspect: no image file given"},
      {"zentrel-mkrom", {}, "zentrel-mkrom: the first word must be image or machine"},
      {"zentrel-mkrom", {"image", "stray"}, "zentrel-mkrom: unexpected argument: stray"},
      {"zentrel-mkrom", {"image", "--layout"}, "zentrel-mkrom: missing value after --layout"},
      {"zentrel-mkrom", {"image", "--layout", "ami"}, "zentrel-mkrom: unknown layout: ami"},
      {"zentrel-mkrom", {"image", "--layout", "award"}, "zentrel-mkrom: --out is required"},
      {"zentrel-mkrom", {"image", "--out", "x"}, "zentrel-mkrom: --layout is required"},
      {"zentrel-mkrom", {"image", "--layout", "award", "--out", "x", "--brand", "1"},
       "zentrel-mkrom: unknown option: --brand"},
      {"zentrel-mkrom", {"image", "--layout", "award", "--out", "x", "--blocks", "66"},
       "zentrel-mkrom: --blocks: not a number in range: 66"},
      {"zentrel-mkrom", {"image", "--layout", "award", "--out", "x", "--new-date", "01/01/10"},
       "zentrel-mkrom: --new- options belong to a machine"},
      {"zentrel-history", {"--everything"}, "zentrel-history: unknown argument '--everything'"},
      {"zentrel-history", {"--file"}, "zentrel-history: unknown argument '--file'"},
      {"zentrel-combine", {"--image", "a.bin", "--verbose", "1"}, "zentrel-combine: unknown argument --verbose"},
      {"zentrel-combine", {"--image", "a.bin", "--out"}, "zentrel-combine: --out needs a value"},
      {"zentrel-combine", {"--image", "a.bin"}, "zentrel-combine: both --image and --out are needed"},
  };
  for (const Case& c : cases) {
    testing::ProcessOptions options;
    options.arguments = c.arguments;
    const testing::ProcessResult result = testing::RunProcess(testing::BinDir() + c.tool, options);
    ASSERT_TRUE(result.exited) << c.tool;
    EXPECT_EQ(result.exitStatus, 2) << c.firstLine;
    const std::string& err = result.standardError;
    EXPECT_EQ(err.substr(0, err.find('\n')), c.firstLine);
    EXPECT_NE(err.find("Usage: "), std::string::npos) << c.firstLine << "\n" << err;
  }
}

}  // namespace
}  // namespace zentrel::tools
