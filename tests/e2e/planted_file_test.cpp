// Files planted where the program reads or writes its own: a FIFO, a link to a file
// outside every folder of the run, a link to a folder. Whatever stands at a name, the
// run never hangs, never reads or writes through the planted thing, and ends with a
// message that names the file and the status its failure has.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;
using zentrel::testing::ProcessResult;
using zentrel::testing::ReadTextFile;
using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

enum class Folder { Program, Root, Machine };
enum class Plant { Fifo, LinkToOutsideFile, LinkToFolder };

constexpr char kVictimText[] = "a file of someone else's, not to be touched\n";
// A run of the real program may take a few seconds; a planted FIFO would hold it for
// ever. Well above the slowest honest run, well below the suite's own time-out.
constexpr std::chrono::seconds kHangGuard{30};

struct PlantedCase {
  const char* name;
  Folder folder;
  const char* file;
  std::vector<std::string> arguments;  // after /SILENT
  int status;
  const char* message;  // on standard error, after the file's path
};

// Every file of the three folders that a silent run reads or writes. /GO makes the run
// use the registry (its lock included); the others are used by every run.
std::vector<PlantedCase> PlantedCases() {
  return {
      {"ProgramSettings", Folder::Program, "setting.ini", {}, 131, "setting.ini is "},
      {"ProgramDriver", Folder::Program, "flash.sys", {}, 152, ""},
      {"RootRegistry", Folder::Root, "registry.reg", {"/GO"}, 131, "registry.reg is "},
      {"RootRegistryLock", Folder::Root, "registry.reg.lock", {"/GO"}, 131, "registry.reg.lock is "},
      {"RootInstanceLock", Folder::Root, "Zentrel.lock", {}, 131, "Zentrel.lock is "},
      {"RootServices", Folder::Root, "services.ini", {}, 152, "services.ini is "},
      {"RootServicesLock", Folder::Root, "services.lock", {}, 152, "services.lock is "},
      {"MachineDescription", Folder::Machine, "machine.ini", {}, 152, "machine.ini is not a regular file"},
      {"MachineRom", Folder::Machine, "rom.bin", {}, 152, "rom.bin cannot be read"},
      // The machine's own log: the update is done, only its record is refused.
      {"MachineEvents", Folder::Machine, "events.log", {}, 0, "events.log (not a regular file"},
  };
}

struct PlantedRun {
  PlantedCase planted;
  Plant plant;
};

std::string PlantName(Plant plant) {
  switch (plant) {
    case Plant::Fifo: return "Fifo";
    case Plant::LinkToOutsideFile: return "LinkToOutsideFile";
    case Plant::LinkToFolder: return "LinkToFolder";
  }
  return "?";
}

void PrintTo(const PlantedRun& run, std::ostream* out) { *out << run.planted.name << "/" << PlantName(run.plant); }

std::vector<PlantedRun> PlantedRuns() {
  std::vector<PlantedRun> runs;
  for (const PlantedCase& c : PlantedCases()) {
    for (Plant plant : {Plant::Fifo, Plant::LinkToOutsideFile, Plant::LinkToFolder}) runs.push_back({c, plant});
  }
  return runs;
}

// Names and bytes of every file below folder, links as their targets.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).string();
    files[relative] = entry.is_regular_file() ? ReadTextFile(entry.path().string()) : std::string("(folder)");
  }
  return files;
}

class PlantedFileTest : public ::testing::TestWithParam<PlantedRun> {
 protected:
  void SetUp() override {
    ResetRunState();
    ASSERT_TRUE(world_.Ready());
    ASSERT_TRUE(world_.MakeProgram());
    ASSERT_TRUE(WriteTextFile(outside_ / "victim", kVictimText));
    fs::create_directory(outside_ / "folder");
    ASSERT_TRUE(WriteTextFile(outside_ / "folder/inside", kVictimText));
    fs::create_directories(world_.RootDir());
    // A /GO run needs runs left on its counter to use it.
    ASSERT_TRUE(WriteTextFile(world_.RootDir() + "/registry.reg",
                              "Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Corvane\\update]\r\n\"Boot\"=dword:00000003\r\n"));
  }

  std::string FolderPath(Folder folder) const {
    switch (folder) {
      case Folder::Program: return world_.ProgramDir();
      case Folder::Root: return world_.RootDir();
      case Folder::Machine: return world_.MachineDir();
    }
    return {};
  }

  UpdateWorld world_{"corvane"};
  TempFolder outside_{"zentrel-outside"};
};

TEST_P(PlantedFileTest, EndsWithItsMessageAndStatusTouchingNothingOutside) {
  const PlantedRun& run = GetParam();
  const PlantedCase& c = run.planted;
  const std::string path = FolderPath(c.folder) + "/" + c.file;
  fs::remove(path);
  switch (run.plant) {
    case Plant::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); break;
    case Plant::LinkToOutsideFile: fs::create_symlink(outside_ / "victim", path); break;
    case Plant::LinkToFolder: fs::create_symlink(outside_ / "folder", path); break;
  }
  const auto before = Snapshot(outside_.path());

  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT"};
  launch.arguments.insert(launch.arguments.end(), c.arguments.begin(), c.arguments.end());
  launch.timeout = kHangGuard;
  const ProcessResult result = world_.Run(launch);

  ASSERT_FALSE(result.timedOut) << "the run hung";
  EXPECT_EQ(result.exitStatus, c.status) << result.standardError;
  EXPECT_NE(result.standardError.find(path), std::string::npos)
      << "the message does not name " << path << ":\n" << result.standardError;
  EXPECT_NE(result.standardError.find(c.message), std::string::npos) << result.standardError;
  EXPECT_EQ(Snapshot(outside_.path()), before) << "something outside the run's folders changed";
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0) << "the planted file was removed";
  EXPECT_EQ(S_ISFIFO(info.st_mode), run.plant == Plant::Fifo) << "the planted file was replaced";
  // (The ROM planted as a FIFO is not read here either.)
  if (c.status != 0 && std::string(c.file) != "rom.bin") { EXPECT_TRUE(world_.RomUnchanged()); }
}

INSTANTIATE_TEST_SUITE_P(EveryReadAndWrittenFile, PlantedFileTest, ::testing::ValuesIn(PlantedRuns()),
                         [](const ::testing::TestParamInfo<PlantedRun>& info) {
                           return std::string(info.param.planted.name) + "_" + PlantName(info.param.plant);
                         });

}  // namespace
}  // namespace zentrel::e2e

namespace zentrel::e2e {
namespace {

// The program's own folders and the history as links to a folder outside the run: the
// run refuses them by name (131) before anything is programmed, and writes nothing
// where they point.
struct LinkedCase {
  const char* name;
  const char* linked;   // below the system root; "" for the system root itself
  const char* message;  // on standard error
};

class LinkedFolderTest : public ::testing::TestWithParam<LinkedCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(LinkedFolderTest, IsRefusedAndNothingIsWrittenWhereItPoints) {
  const LinkedCase& c = GetParam();
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  TempFolder outside("zentrel-outside");
  const std::string link = std::string(c.linked).empty() ? world.RootDir() : world.RootDir() + "/" + c.linked;
  fs::remove_all(link);
  fs::create_directories(fs::path(link).parent_path());
  if (std::string(c.linked) == "history.jsonl") {
    ASSERT_TRUE(WriteTextFile(outside / "victim", kVictimText));
    fs::create_symlink(outside / "victim", link);
  } else {
    fs::create_symlink(outside.path(), link);
  }
  const auto before = Snapshot(outside.path());

  const ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, 131) << Described(result);
  EXPECT_NE(result.standardError.find(c.message), std::string::npos) << result.standardError;
  EXPECT_NE(result.standardError.find(link), std::string::npos)
      << "the message does not name " << link << ":\n" << result.standardError;
  EXPECT_EQ(Snapshot(outside.path()), before) << "something was written through the link";
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
  EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced";
}

INSTANTIATE_TEST_SUITE_P(
    OwnPaths, LinkedFolderTest,
    ::testing::Values(
        LinkedCase{"SystemRoot", "", "through a symbolic link"},
        LinkedCase{"Backups", "backups", "its folder is a symbolic link, which is not followed (ELOOP)"},
        LinkedCase{"History", "history.jsonl",
                   "Could not record the update in the history"}),
    [](const ::testing::TestParamInfo<LinkedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel::e2e
