// Every tool given what it cannot use: a folder, a missing file, a FIFO, an output it
// cannot write, an input its output would replace. Each ends with one clear line on
// standard error and a non-zero status, never an abort, and leaves no file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"
#include "tools/rom_builder.h"

namespace zentrel::tools {
namespace {

namespace fs = std::filesystem;

// Runs the command-line tools as child processes on inputs and outputs they must refuse, and
// checks how they refuse. Each RefusalCase is one row of the table at the end: SetUp fills the
// scratch folder, the test body turns the row's arguments into real paths, lists the folder, runs
// the tool and lists the folder again. The first list has to be taken after SetUp and before the
// run, or the fixture's own files would count as leftovers. Another refusal needs only another
// row.
struct RefusalCase {
  const char* name;
  const char* tool;
  std::vector<std::string> arguments;  // "@" stands for the scratch folder
  const char* message;                 // a part of the one line
};

class ToolRefusal : public ::testing::TestWithParam<RefusalCase> {
 protected:
  void SetUp() override {
    ResetRunState();
    BuiltRom rom;
    std::string error;
    RomSpec spec = DefaultRomSpec(layout::Kind::Award);
    spec.blocks = 2;
    ASSERT_TRUE(BuildRom(spec, &rom, &error)) << error;
    ASSERT_TRUE(testing::WriteTextFile(folder_ / "rom.bin", std::string(rom.bytes.begin(), rom.bytes.end())));
    fs::create_directories(folder_ / "folder");
    ASSERT_TRUE(testing::WriteTextFile(folder_ / "notes.txt", "not a BIOS image\n"));
    ASSERT_TRUE(testing::WriteTextFile(folder_ / "empty.bin", ""));
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempFolder folder_{"zentrel-tool-refusal"};
};

TEST_P(ToolRefusal, OneLineAStatusAndNoFile) {
  const RefusalCase& c = GetParam();
  testing::ProcessOptions options;
  for (std::string argument : c.arguments) {
    // "@missing/update" becomes missing/update below the scratch folder, where even the parent
    // does not exist. The loop variable is a copy because the table row is const.
    if (!argument.empty() && argument[0] == '@') argument = folder_ / argument.substr(1);
    options.arguments.push_back(argument);
  }
  options.timeout = std::chrono::seconds(30);  // a FIFO must not hang the tool
  const std::vector<std::string> before = Files();
  const testing::ProcessResult result = testing::RunProcess(testing::BinDir() + c.tool, options);
  // Fatal, because the exit status below means something only for a process that ended by itself.
  // An abort ends it by a signal instead.
  ASSERT_TRUE(result.exited) << "signal " << result.signal << (result.timedOut ? " (timed out)" : "");
  EXPECT_NE(result.exitStatus, 0);
  // Counts line ends, so a message without its final newline fails just as a message of two lines
  // does.
  EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1) << result.standardError;
  EXPECT_NE(result.standardError.find(c.message), std::string::npos) << result.standardError;
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(Files(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolRefusal,
    ::testing::Values(
        RefusalCase{"InspectFolder", "zentrel-inspect", {"--layout", "award", "@folder"}, "is a folder, not a file"},
        RefusalCase{"InspectMissing", "zentrel-inspect", {"@missing.bin"}, "cannot open"},
        RefusalCase{"InspectFifo", "zentrel-inspect", {"--layout", "award", "@fifo"}, "is not a regular file"},
        RefusalCase{"InspectNotAnImage", "zentrel-inspect", {"@notes.txt"}, "no layout recognises"},
        RefusalCase{"InspectEmpty", "zentrel-inspect", {"@empty.bin"}, "no layout recognises"},
        RefusalCase{"CombineImageFolder", "zentrel-combine", {"--image", "@folder", "--out", "@update"},
                    "is a folder, not a file"},
        RefusalCase{"CombineImageMissing", "zentrel-combine", {"--image", "@missing.bin", "--out", "@update"},
                    "cannot open"},
        RefusalCase{"CombineImageFifo", "zentrel-combine", {"--image", "@fifo", "--out", "@update"},
                    "is not a regular file"},
        RefusalCase{"CombineImageEmpty", "zentrel-combine", {"--image", "@empty.bin", "--out", "@update"},
                    "is empty"},
        RefusalCase{"CombineOutputUnwritable", "zentrel-combine", {"--image", "@rom.bin", "--out", "@missing/update"},
                    "cannot create a temporary file"},
        RefusalCase{"CombineOutputIsItsInput", "zentrel-combine", {"--image", "@rom.bin", "--out", "@rom.bin"},
                    "is the input"},
        RefusalCase{"CombineZsetFolder", "zentrel-combine",
                    {"--image", "@rom.bin", "--out", "@update", "--zset", "@folder"}, "is a folder, not a file"},
        RefusalCase{"CombineKeyFolder", "zentrel-combine",
                    {"--image", "@rom.bin", "--out", "@update", "--sign", "@folder"}, "is a folder, not a file"},
        RefusalCase{"MkromOutputUnwritable", "zentrel-mkrom",
                    {"image", "--layout", "award", "--out", "@missing/rom.bin"}, "cannot write"},
        RefusalCase{"MkromOutputFolder", "zentrel-mkrom", {"image", "--layout", "award", "--out", "@folder"},
                    "cannot write"},
        RefusalCase{"MkromMachineOverAFile", "zentrel-mkrom", {"machine", "--layout", "award", "--out", "@rom.bin"},
                    "cannot create"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel::tools
