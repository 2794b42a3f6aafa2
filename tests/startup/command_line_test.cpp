#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "records/run_state.h"

namespace zentrel {
namespace {

// Every field the parser may write, starting from a state in which each of them shows
// whether the parser touched it.
struct Fields {
  int32_t helpRequested = 0, keepAll = 0, keepDmiData = 0, keepBootBlock = 0, keepPassword = 0,
          writeBootBlock = 0, clearDmiData = 0, loadDefaultCmos = 0, silent = 0, reboot = 0,
          remote = 0, force = 0;
  std::string fileName{};  // an initializer, so that cases may leave it out
  int32_t fileNameRelative = 1, fileNameGiven = 0, fileNameCut = 0, autoFlash = 0, executeFromNewBios = 0,
          useBootCounter = 0, commandLineOptions = 0;
  bool operator==(const Fields&) const = default;
};

void PrintTo(const Fields& f, std::ostream* out) {
  *out << "{help=" << f.helpRequested << " kall=" << f.keepAll << " kdmi=" << f.keepDmiData
       << " kbbk=" << f.keepBootBlock << " kpsw=" << f.keepPassword << " wb=" << f.writeBootBlock
       << " cd=" << f.clearDmiData << " ldcmos=" << f.loadDefaultCmos << " silent=" << f.silent
       << " reb=" << f.reboot << " remote=" << f.remote << " force=" << f.force << " file='"
       << f.fileName << "' relative=" << f.fileNameRelative << " given=" << f.fileNameGiven
       << " cut=" << f.fileNameCut << " auto=" << f.autoFlash << " enb=" << f.executeFromNewBios
       << " go=" << f.useBootCounter << " options=" << f.commandLineOptions << "}";
}

Fields Snapshot() {
  const RunOptionsRecord& o = RunOptions;
  return Fields{o.helpRequested, o.keepAll, o.keepDmiData, o.keepBootBlock, o.keepPassword,
                o.writeBootBlock, o.clearDmiData, o.loadDefaultCmos, o.silent, o.reboot,
                o.remote, o.force, std::string(o.fileName, strnlen(o.fileName, sizeof o.fileName)),
                o.fileNameRelative, o.fileNameGiven, o.fileNameCut, o.autoFlash, o.executeFromNewBios,
                o.useBootCounter, o.commandLineOptions};
}

void FreshState() {
  ResetRunState();
  RunOptions.fileNameRelative = 1;
}

// A file name: the fields every appended character sets.
Fields Named(std::string name, int32_t relative = 1) {
  Fields f;
  f.fileName = std::move(name);
  f.fileNameRelative = relative;
  f.fileNameGiven = f.autoFlash = f.commandLineOptions = 1;
  return f;
}

Fields With(Fields f, int32_t Fields::*field) {
  f.*field = 1;
  if (field != &Fields::silent && field != &Fields::fileNameCut) f.commandLineOptions = 1;
  return f;
}

struct Case {
  std::vector<std::string> arguments;
  Fields expected;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    FreshState();
    ParseCommandLine(c.arguments);
    EXPECT_EQ(Snapshot(), c.expected) << "arguments: " << ::testing::PrintToString(c.arguments).substr(0, 120);
  }
}

// The switches of the state table, one argument a unit and across arguments as across
// the blanks of one text.
TEST(ParseCommandLine, SwitchesAndTheirEdgeCases) {
  const std::vector<Case> cases = {
      {{"/kdmi", "/Kbbk"}, {.keepDmiData = 1, .keepBootBlock = 1, .commandLineOptions = 1}},
      {{"/KDMI/KBBK"}, {.keepDmiData = 1, .keepBootBlock = 1, .commandLineOptions = 1}},
      {{"/KDMIKBBK"}, {.keepDmiData = 1, .commandLineOptions = 1}},
      {{"/K/KDMI"}, {}},
      {{"/XKDMI"}, {.keepDmiData = 1, .commandLineOptions = 1}},
      {{"/ KDMI"}, {.keepDmiData = 1, .commandLineOptions = 1}},
      {{"/", "KDMI"}, {.keepDmiData = 1, .commandLineOptions = 1}},
      {{"//KDMI"}, {.keepDmiData = 1, .commandLineOptions = 1}},
      {{"/FORC", "/REB"}, {.force = 1}},
      {{"/FORCE"}, {.force = 1}},
      {{"/FOO"}, {}},
      {{"/REMOTE"}, {}},
      {{"/REMOT", "/F:X2"}, {.remote = 1}},
      {{"/REMOT2"}, {.remote = 1}},
      {{"/?KDMI"}, {.helpRequested = 1, .keepDmiData = 1, .commandLineOptions = 1}},
      {{"/?", "KDMI"}, {.helpRequested = 1, .keepDmiData = 1, .commandLineOptions = 1}},
      {{"/?"}, {.helpRequested = 1}},
      {{"BIOS.BIN"}, {}},
      {{"KDMI", "SILENT"}, {}},
      {{"/KALL"}, {.keepAll = 1, .commandLineOptions = 1}},
      {{"/KPSW"}, {.keepPassword = 1, .commandLineOptions = 1}},
      {{"/WB"}, {.writeBootBlock = 1, .commandLineOptions = 1}},
      {{"/CD"}, {.clearDmiData = 1, .commandLineOptions = 1}},
      {{"/LDCMOS"}, {.loadDefaultCmos = 1, .commandLineOptions = 1}},
      {{"/LDCMO"}, {}},
      {{"/REB"}, {.reboot = 1, .commandLineOptions = 1}},
      {{"/ENB"}, {.executeFromNewBios = 1, .commandLineOptions = 1}},
      {{"/GO"}, {.useBootCounter = 1, .commandLineOptions = 1}},
      {{"/G", "KDMI"}, {.keepDmiData = 1, .commandLineOptions = 1}},
      {{"/G KDMI"}, {.keepDmiData = 1, .commandLineOptions = 1}},
      {{"/SILENT"}, {.silent = 1}},
      {{"/sIlEnT"}, {.silent = 1}},
      {{"/SILEN"}, {}},
      {{"", "/GO"}, {.useBootCounter = 1, .commandLineOptions = 1}},
      {{}, {}},
      // An argument ends at its first NUL, as a C string does.
      {{std::string("/KDMI\0/KBBK", 11)}, {.keepDmiData = 1, .commandLineOptions = 1}},
  };
  RunCases(cases);
}

// A /F: name is the rest of its own argument with its case kept: slashes are folder
// separators, never switches, and the name never runs on into the next argument.
TEST(ParseCommandLine, FileNameIsTheRestOfItsArgument) {
  const std::string linuxPath = "/media/cdrom/wb/reboot/silent/kall/bios.bin";
  const std::string longName(300, 'A');
  const std::vector<Case> cases = {
      {{"/F:" + linuxPath}, Named(linuxPath, 0)},
      {{"/SILENT", "/F:" + linuxPath}, With(Named(linuxPath, 0), &Fields::silent)},
      {{"/F:" + linuxPath, "/SILENT"}, With(Named(linuxPath, 0), &Fields::silent)},
      {{"/f:BIOS.bin"}, Named("BIOS.bin")},
      {{"/F:new.bin"}, Named("new.bin")},
      {{"/F:My Bios.Bin"}, Named("My Bios.Bin")},
      {{"/F:/tmp/my folder/new bios.bin", "/REB"}, With(Named("/tmp/my folder/new bios.bin", 0), &Fields::reboot)},
      {{"/F:C:\\BIOS.BIN", "/SILENT"}, With(Named("C:\\BIOS.BIN", 0), &Fields::silent)},
      {{"/F:sub\\dir/Bios.Bin"}, Named("sub\\dir/Bios.Bin", 0)},
      {{"/F:BIOS.BIN "}, Named("BIOS.BIN ")},
      {{"/F:BIOS.BIN", "SILENT"}, Named("BIOS.BIN")},
      {{"/F:\"A B\".BIN"}, Named("\"A B\".BIN")},
      {{"/F:A/KDMI"}, Named("A/KDMI", 0)},
      {{"/F:A /KDMI"}, Named("A /KDMI", 0)},
      {{"/F:A", "/KDMI"}, With(Named("A"), &Fields::keepDmiData)},
      {{"/F:b\xe4se.bin"}, Named("b\xe4se.bin")},
      {{"/KDMI/F:x.bin"}, With(Named("x.bin"), &Fields::keepDmiData)},
      {{"/F:a", "/F:b"}, Named("ab")},
      {{"/F:"}, {}},
      {{"/F:", "/REB"}, {.reboot = 1, .commandLineOptions = 1}},
      {{"/F:/REB"}, Named("/REB", 0)},
      // A name longer than the field is kept as far as it fits and marked as cut.
      {{"/F:" + longName}, With(Named(std::string(259, 'A')), &Fields::fileNameCut)},
      {{"/F:" + longName, "/REB"}, With(With(Named(std::string(259, 'A')), &Fields::fileNameCut), &Fields::reboot)},
      {{"/F:" + std::string(258, 'A') + "\\" + longName},
       With(Named(std::string(258, 'A') + "\\", 0), &Fields::fileNameCut)},
      {{"/F:" + std::string(259, 'A')}, Named(std::string(259, 'A'))},
  };
  RunCases(cases);
}

TEST(ParseCommandLine, ClearingSwitchesTurnTheirDefaultOff) {
  ResetRunState();
  RunOptions.keepDmiData = 1;
  RunOptions.keepBootBlock = 1;
  ParseCommandLine({"/CD", "/WB"});
  EXPECT_EQ(RunOptions.keepDmiData, 0);
  EXPECT_EQ(RunOptions.keepBootBlock, 0);
  EXPECT_EQ(RunOptions.clearDmiData, 1);
  EXPECT_EQ(RunOptions.writeBootBlock, 1);
}

TEST(ParseCommandLine, RandomArgumentsLeaveDefinedOptions) {
  std::mt19937 random(1604);
  const std::string alphabet = "/?:\\ CDEFGKLMNOPRSTWBIA2cdefgklmnoprstwbia2\"xyz";
  for (int round = 0; round < 3000; ++round) {
    FreshState();
    std::vector<std::string> arguments(random() % 6);
    for (std::string& argument : arguments) {
      argument.assign(random() % 100, ' ');
      for (char& c : argument) {
        c = random() % 5 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
      }
    }
    ParseCommandLine(arguments);
    const std::string what = ::testing::PrintToString(arguments);
    const Fields f = Snapshot();
    ASSERT_LT(f.fileName.size(), sizeof RunOptions.fileName);
    for (int32_t flag : {f.helpRequested, f.keepAll, f.keepDmiData, f.keepBootBlock, f.keepPassword,
                         f.writeBootBlock, f.clearDmiData, f.loadDefaultCmos, f.silent, f.reboot,
                         f.remote, f.force, f.fileNameRelative, f.fileNameGiven, f.fileNameCut, f.autoFlash,
                         f.executeFromNewBios, f.useBootCounter, f.commandLineOptions}) {
      ASSERT_TRUE(flag == 0 || flag == 1) << what;
    }
    ASSERT_EQ(f.fileNameGiven, f.fileName.empty() ? 0 : 1) << what;
  }
}

TEST(ArgumentsOf, ArgumentsAfterTheProgramAsTheyCame) {
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{"zentrel"}, {}},
      {{"zentrel", "/SILENT"}, {"/SILENT"}},
      {{"zentrel", "/F:MY BIOS.BIN", "/REB"}, {"/F:MY BIOS.BIN", "/REB"}},
      {{"zentrel", "", "/GO"}, {"", "/GO"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = c.argv;
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    EXPECT_EQ(ArgumentsOf(static_cast<int>(storage.size()), argv.data()), c.expected);
  }
  EXPECT_TRUE(ArgumentsOf(0, nullptr).empty());
}

}  // namespace
}  // namespace zentrel
