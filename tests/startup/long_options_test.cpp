#include "startup/long_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "records/string_table.h"
#include "version.h"

namespace zentrel {
namespace {

// What an option printed, read back from a temporary stream.
class CapturedStream {
 public:
  CapturedStream() : file_(std::tmpfile()) {}
  ~CapturedStream() { std::fclose(file_); }
  std::FILE* get() const { return file_; }
  std::string Text() const {
    std::rewind(file_);
    std::string text;
    for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* file_;
};

TEST(TakeLongOptions, TheUpdatersOptions) {
  const std::string usage = LoadStringResource(strings::kUsage);
  struct Case {
    std::vector<std::string> arguments;
    std::optional<int> exitStatus;
    std::string printed;
    std::vector<std::string> rest;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, usage, {}},
      {{"-h"}, 0, usage, {}},
      {{"/SILENT", "--help", "/REB"}, 0, usage, {"/SILENT"}},
      {{"--version"}, 0, "zentrel (Zentrel) " ZENTREL_VERSION_TEXT "\n", {}},
      {{"--version", "--help"}, 0, "zentrel (Zentrel) " ZENTREL_VERSION_TEXT "\n", {}},
      // Everything else reaches the switch parser as it came, one argument a unit.
      {{"/SILENT", "/F:/media/cd rom/bios.bin"}, std::nullopt, "", {"/SILENT", "/F:/media/cd rom/bios.bin"}},
      {{"/F:--help", "/?", "x-y"}, std::nullopt, "", {"/F:--help", "/?", "x-y"}},
      {{"/KDMI", "--", "--help", "--", "-V"}, std::nullopt, "", {"/KDMI", "--help", "--", "-V"}},
      {{}, std::nullopt, "", {}},
  };
  for (const Case& c : cases) {
    CapturedStream out;
    const LongOptionOutcome outcome = TakeLongOptions(c.arguments, UpdaterLongOptions(), out.get(), out.get(), "zentrel");
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus) << what;
    EXPECT_EQ(out.Text(), c.printed) << what;
    if (!c.exitStatus) {
      EXPECT_EQ(outcome.rest, c.rest) << what;
    }
    EXPECT_TRUE(outcome.taken.empty()) << what;
  }
}

// --check lets the run go on; only its exact spelling is taken.
TEST(TakeLongOptions, TheUpdatersCheckIsTakenAndTheRunGoesOn) {
  CapturedStream out;
  const LongOptionOutcome outcome =
      TakeLongOptions({"/REB", "--check", "/F:--check"}, UpdaterLongOptions(), out.get(), out.get(), "zentrel");
  EXPECT_EQ(outcome.exitStatus, std::nullopt);
  EXPECT_TRUE(outcome.Took("--check"));
  EXPECT_EQ(outcome.rest, (std::vector<std::string>{"/REB", "/F:--check"}));
  EXPECT_EQ(out.Text(), "");
}

// A table entry that lets the run go on is taken out and listed, wherever it stands.
TEST(TakeLongOptions, AnOptionThatLetsTheRunGoOn) {
  static int runs = 0;
  const std::vector<LongOption> table = {
      {"--check", [](std::FILE*) -> std::optional<int> { ++runs; return std::nullopt; }},
      {"--stop", [](std::FILE*) -> std::optional<int> { return 3; }},
  };
  CapturedStream out;
  LongOptionOutcome outcome = TakeLongOptions({"/SILENT", "--check", "/REB"}, table, out.get(), out.get(), "zentrel");
  EXPECT_EQ(outcome.exitStatus, std::nullopt);
  EXPECT_EQ(outcome.rest, (std::vector<std::string>{"/SILENT", "/REB"}));
  EXPECT_TRUE(outcome.Took("--check"));
  EXPECT_FALSE(outcome.Took("--stop"));
  EXPECT_EQ(runs, 1);

  outcome = TakeLongOptions({"--check", "--stop", "--check"}, table, out.get(), out.get(), "zentrel");
  EXPECT_EQ(outcome.exitStatus, 3);
  EXPECT_EQ(runs, 2) << "nothing after an option that ends the program runs";
}

// Anything that looks like an option and is none ends the step with one line on the error
// stream and the usage status; no option after it runs and nothing is left for the switches.
TEST(TakeLongOptions, AnUnknownOptionIsAUsageError) {
  struct Case {
    std::vector<std::string> arguments;
    std::string named;
  };
  const std::vector<Case> cases = {
      {{"--chek", "/SILENT"}, "--chek"},
      {{"/SILENT", "-V"}, "-V"},
      {{"--HELP"}, "--HELP"},
      {{"--check", "--help=x"}, "--help=x"},
      {{"-"}, "-"},
      {{"--check", "-H", "--help"}, "-H"},
  };
  for (const Case& c : cases) {
    CapturedStream out;
    CapturedStream err;
    const LongOptionOutcome outcome =
        TakeLongOptions(c.arguments, UpdaterLongOptions(), out.get(), err.get(), "zentrel-update");
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(outcome.exitStatus, kUsageErrorStatus) << what;
    EXPECT_EQ(out.Text(), "") << what;
    EXPECT_EQ(err.Text(), "zentrel-update: unknown option '" + c.named + "' (zentrel-update --help lists the options)\n")
        << what;
  }
}

}  // namespace
}  // namespace zentrel
