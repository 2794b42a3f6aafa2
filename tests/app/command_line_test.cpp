#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/run_state.h"

namespace zentrel {
namespace {

// Every field the parser may write, starting from a state in which each of them shows
// whether the parser touched it.
struct Fields {
  int32_t helpRequested = 0, keepAll = 0, keepDmiData = 0, keepBootBlock = 0, keepPassword = 0,
          writeBootBlock = 0, clearDmiData = 0, loadDefaultCmos = 0, silent = 0, reboot = 0,
          remote = 0, force = 0;
  std::string fileName;
  int32_t fileNameRelative = 1, fileNameGiven = 0, autoFlash = 0, executeFromNewBios = 0,
          useBootCounter = 0, commandLineOptions = 0;
  // The defaulted comparison takes in a new member by itself, but Snapshot and PrintTo have to be
  // extended by hand.
  bool operator==(const Fields&) const = default;
};

void PrintTo(const Fields& f, std::ostream* out) {
  *out << "{help=" << f.helpRequested << " kall=" << f.keepAll << " kdmi=" << f.keepDmiData
       << " kbbk=" << f.keepBootBlock << " kpsw=" << f.keepPassword << " wb=" << f.writeBootBlock
       << " cd=" << f.clearDmiData << " ldcmos=" << f.loadDefaultCmos << " silent=" << f.silent
       << " reb=" << f.reboot << " remote=" << f.remote << " force=" << f.force << " file='"
       << f.fileName << "' relative=" << f.fileNameRelative << " given=" << f.fileNameGiven
       << " auto=" << f.autoFlash << " enb=" << f.executeFromNewBios << " go=" << f.useBootCounter
       << " options=" << f.commandLineOptions << "}";
}

Fields Snapshot() {
  const RunOptionsRecord& o = RunOptions;
  return Fields{o.helpRequested, o.keepAll, o.keepDmiData, o.keepBootBlock, o.keepPassword,
                o.writeBootBlock, o.clearDmiData, o.loadDefaultCmos, o.silent, o.reboot,
                o.remote, o.force, std::string(o.fileName, strnlen(o.fileName, sizeof o.fileName)),
                o.fileNameRelative, o.fileNameGiven, o.autoFlash, o.executeFromNewBios,
                o.useBootCounter, o.commandLineOptions};
}

// The reset clears the record, so the 1 must be written after it. The start value has to be 1
// because a name with a folder separator is expected to bring the field down to 0, which would not
// show from 0. It must also agree with the default in Fields.
void FreshState() {
  ResetRunState();
  RunOptions.fileNameRelative = 1;
}

// A file name: the fields every appended character sets.
Fields Named(std::string name, int32_t relative = 1) {
  Fields f;
  f.fileName = std::move(name);
  f.fileNameRelative = relative;
  // These three go with a name of at least one character. A bare "/F:" appends nothing, which is
  // why its case expects {} and not Named("").
  f.fileNameGiven = f.autoFlash = f.commandLineOptions = 1;
  return f;
}

struct Case {
  std::string text;
  Fields expected;
};

TEST(ParseCommandLine, SwitchesAndTheirEdgeCases) {
  const std::string longName(300, 'A');
  Fields withSilent = Named("C:\\BIOS.BIN", 0);
  withSilent.silent = 1;
  Fields nameThenKdmi = Named("A");
  nameThenKdmi.keepDmiData = 1;
  Fields nameBlankThenKdmi = nameThenKdmi;
  nameBlankThenKdmi.fileName = "A ";
  Fields longThenReboot = Named(std::string(259, 'A'));
  longThenReboot.reboot = 1;

  const std::vector<Case> cases = {
      {"/kdmi /Kbbk", {.keepDmiData = 1, .keepBootBlock = 1, .commandLineOptions = 1}},
      {"/KDMI/KBBK", {.keepDmiData = 1, .keepBootBlock = 1, .commandLineOptions = 1}},
      {"/KDMIKBBK", {.keepDmiData = 1, .commandLineOptions = 1}},
      {"/K/KDMI", {}},
      {"/XKDMI", {.keepDmiData = 1, .commandLineOptions = 1}},
      {"/ KDMI", {.keepDmiData = 1, .commandLineOptions = 1}},
      {"//KDMI", {.keepDmiData = 1, .commandLineOptions = 1}},
      {"/F:C:\\BIOS.BIN /SILENT", withSilent},
      {"/F:MY BIOS.BIN", Named("MY BIOS.BIN")},
      {"/F:BIOS.BIN ", Named("BIOS.BIN ")},
      {"/F:BIOS.BIN SILENT", Named("BIOS.BIN SILENT")},
      {"/f:bios.bin", Named("BIOS.BIN")},
      {"/F:\"A B\".BIN", Named("\"A B\".BIN")},
      {"/F:A/KDMI", nameThenKdmi},
      {"/F:A /KDMI", nameThenKdmi},
      {"/F:A  /KDMI", nameBlankThenKdmi},
      {"/F:", {}},
      {"/F:/REB", {.reboot = 1, .commandLineOptions = 1}},
      {"/FORC /REB", {.force = 1}},
      {"/FORCE", {.force = 1}},
      {"/FOO", {}},
      {"/REMOTE", {}},
      {"/REMOT /F:X2", {.remote = 1}},
      {"/REMOT2", {.remote = 1}},
      {"/?KDMI", {.helpRequested = 1, .keepDmiData = 1, .commandLineOptions = 1}},
      {"/?", {.helpRequested = 1}},
      {"BIOS.BIN", {}},
      {"KDMI SILENT", {}},
      {"/KALL", {.keepAll = 1, .commandLineOptions = 1}},
      {"/KPSW", {.keepPassword = 1, .commandLineOptions = 1}},
      {"/WB", {.writeBootBlock = 1, .commandLineOptions = 1}},
      {"/CD", {.clearDmiData = 1, .commandLineOptions = 1}},
      {"/LDCMOS", {.loadDefaultCmos = 1, .commandLineOptions = 1}},
      {"/LDCMO", {}},
      {"/REB", {.reboot = 1, .commandLineOptions = 1}},
      {"/ENB", {.executeFromNewBios = 1, .commandLineOptions = 1}},
      {"/GO", {.useBootCounter = 1, .commandLineOptions = 1}},
      {"/G KDMI", {.keepDmiData = 1, .commandLineOptions = 1}},
      {"/SILENT", {.silent = 1}},
      {"/SILEN", {}},
      {"/F:" + longName, Named(std::string(259, 'A'))},
      {"/F:" + longName + " /REB", longThenReboot},
      {"/F:" + std::string(258, 'A') + "\\" + longName, Named(std::string(258, 'A') + "\\", 0)},
      {"/F:" + longName + "\\", Named(std::string(259, 'A'))},
  };
  for (const Case& c : cases) {
    FreshState();
    ParseCommandLine(c.text);
    EXPECT_EQ(Snapshot(), c.expected) << "command line: " << c.text.substr(0, 40);
  }
}

TEST(ParseCommandLine, ClearingSwitchesTurnTheirDefaultOff) {
  ResetRunState();
  RunOptions.keepDmiData = 1;
  RunOptions.keepBootBlock = 1;
  ParseCommandLine(std::string("/CD /WB"));
  EXPECT_EQ(RunOptions.keepDmiData, 0);
  EXPECT_EQ(RunOptions.keepBootBlock, 0);
  EXPECT_EQ(RunOptions.clearDmiData, 1);
  EXPECT_EQ(RunOptions.writeBootBlock, 1);
}

TEST(ParseCommandLine, UpperCasesTheTextInPlace) {
  ResetRunState();
  char text[] = "/kdmi b\xe4se.bin";
  ParseCommandLine(text);
  EXPECT_STREQ(text, "/KDMI B\xe4SE.BIN");  // only a to z change
  ParseCommandLine(static_cast<char*>(nullptr));
}

TEST(ParseCommandLine, RandomTextLeavesDefinedOptions) {
  std::mt19937 random(1604);
  const std::string alphabet = "/?:\\ CDEFGKLMNOPRSTWBIA2cdefgklmnoprstwbia2\"xyz";
  for (int round = 0; round < 3000; ++round) {
    FreshState();
    std::string text(random() % 400, ' ');
    for (char& c : text) {
      c = random() % 5 == 0 ? static_cast<char>(random() % 255 + 1) : alphabet[random() % alphabet.size()];
    }
    ParseCommandLine(text);
    const Fields f = Snapshot();
    ASSERT_LT(f.fileName.size(), sizeof RunOptions.fileName);
    for (int32_t flag : {f.helpRequested, f.keepAll, f.keepDmiData, f.keepBootBlock, f.keepPassword,
                         f.writeBootBlock, f.clearDmiData, f.loadDefaultCmos, f.silent, f.reboot,
                         f.remote, f.force, f.fileNameRelative, f.fileNameGiven, f.autoFlash,
                         f.executeFromNewBios, f.useBootCounter, f.commandLineOptions}) {
      ASSERT_TRUE(flag == 0 || flag == 1) << text;
    }
    ASSERT_EQ(f.fileNameGiven, f.fileName.empty() ? 0 : 1) << text;
  }
}

TEST(JoinCommandLine, ArgumentsAfterTheProgramJoinedByBlanks) {
  ResetRunState();
  struct Case {
    std::vector<std::string> argv;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"zentrel"}, ""},
      {{"zentrel", "/SILENT"}, "/SILENT"},
      {{"zentrel", "/F:MY BIOS.BIN", "/REB"}, "/F:MY BIOS.BIN /REB"},
      {{"zentrel", "", "/GO"}, " /GO"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = c.argv;
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    EXPECT_EQ(JoinCommandLine(static_cast<int>(storage.size()), argv.data()), c.expected);
  }
  EXPECT_EQ(JoinCommandLine(0, nullptr), "");
}

}  // namespace
}  // namespace zentrel
