// The real program on a bad day of its host: state files far larger than it ever
// writes, a history grown past its rotation size, a file size limit, a full disk.
// Each ends with the table's status and a message naming the file and the cause, and
// leaves no half-written file behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flash/history_json.h"
#include "records/run_state.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;

class ResourceLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    ASSERT_TRUE(world_.Ready());
    ASSERT_TRUE(world_.MakeProgram());
    fs::create_directories(world_.RootDir());
  }
  // No temporary file of a writer anywhere in the root.
  void ExpectNoTemporaries(const std::string& root) {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".partial-"), std::string::npos) << entry.path();
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << entry.path();
    }
  }
  UpdateWorld world_{"corvane"};
};

struct OversizedCase {
  const char* name;
  const char* file;  // "root/...", "machine/..." or "program/..."
  std::vector<std::string> arguments;
  int status;
};

// Each state file read whole, 2 MiB where its limit is 1 MiB: refused by name.
TEST_F(ResourceLimitsTest, AnOversizedStateFileIsRefusedByName) {
  const OversizedCase cases[] = {
      {"services", "root/services.ini", {}, 152},
      {"settings", "program/setting.ini", {}, 131},
      {"registry", "root/registry.reg", {"/GO"}, 131},
      {"machine", "machine/machine.ini", {}, 152},
  };
  for (const OversizedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string relative = c.file;
    const std::string folder = relative.rfind("root/", 0) == 0      ? world_.RootDir()
                               : relative.rfind("machine/", 0) == 0 ? world_.MachineDir()
                                                                    : world_.ProgramDir();
    const std::string path = folder + "/" + relative.substr(relative.find('/') + 1);
    const std::string before = testing::ReadTextFile(path);
    ASSERT_TRUE(testing::WriteTextFile(path, std::string(2u << 20, 'x')));
    std::vector<std::string> arguments = c.arguments;
    const testing::ProcessResult result = world_.RunSilent(arguments);
    EXPECT_EQ(result.exitStatus, c.status) << Described(result);
    EXPECT_NE(result.standardError.find(path + " is larger than 1024 KiB, the most Zentrel reads of it"),
              std::string::npos)
        << result.standardError;
    EXPECT_FALSE(world_.ProgramRequested());
    EXPECT_TRUE(world_.RomUnchanged());
    EXPECT_EQ(fs::file_size(path), 2u << 20) << "the file was changed";
    if (before.empty()) fs::remove(path);
    else ASSERT_TRUE(testing::WriteTextFile(path, before));
  }
}

// A history past its rotation size is moved aside whole; the run updates, and every
// record still reads, the newest from the end.
TEST_F(ResourceLimitsTest, AFullHistoryRotatesAndNeverRefusesAnUpdate) {
  UpdateRecord old;
  old.time = "2026-01-01T00:00:00Z";
  old.outcome = "checked";
  const std::string line = FormatHistoryLine(old) + "\n";
  std::string history;
  while (history.size() < (5u << 20)) history += line;
  const std::string path = world_.RootDir() + "/history.jsonl";
  ASSERT_TRUE(testing::WriteTextFile(path, history));

  const testing::ProcessResult result = world_.RunSilent();
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(world_.Programmed());
  EXPECT_EQ(testing::ReadTextFile(path + ".1"), history) << "the full history was not kept whole";
  const HistoryContents current = ParseHistory(testing::ReadTextFile(path));
  ASSERT_EQ(current.records.size(), 1u);
  EXPECT_EQ(current.records[0].outcome, "updated");

  testing::ProcessOptions options;
  options.environment["ZENTREL_SYSTEM_ROOT"] = world_.RootDir();
  options.arguments = {"--last"};
  const testing::ProcessResult last = testing::RunProcess(testing::BinDir() + "zentrel-history", options);
  EXPECT_EQ(last.exitStatus, 0) << last.standardError;
  EXPECT_NE(last.standardOutput.find("outcome: updated\n"), std::string::npos) << last.standardOutput;
  options.arguments = {"--json"};
  const testing::ProcessResult all = testing::RunProcess(testing::BinDir() + "zentrel-history", options);
  EXPECT_EQ(all.exitStatus, 0) << all.standardError;
  const size_t records = history.size() / line.size() + 1;
  size_t seen = 0;
  for (size_t at = 0; (at = all.standardOutput.find("\"runId\"", at)) != std::string::npos; ++at) ++seen;
  EXPECT_EQ(seen, records);
}

// ulimit -f below the backup's size: the write fails with EFBIG (never SIGXFSZ), the
// run ends 131 with the cause, nothing programmed, no temporary file left.
TEST_F(ResourceLimitsTest, AFileSizeLimitFailsTheBackupWithItsCause) {
  testing::ProcessOptions options = world_.OptionsFor({});
  options.arguments = {"-c", "ulimit -f 512 && exec \"$0\" /SILENT", world_.ProgramPath()};
  const testing::ProcessResult result = testing::RunProcess("/bin/sh", options);
  EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
  EXPECT_EQ(result.exitStatus, 131) << result.standardError;
  EXPECT_NE(result.standardError.find("File too large (EFBIG). Nothing was programmed."), std::string::npos)
      << result.standardError;
  EXPECT_FALSE(world_.ProgramRequested());
  EXPECT_TRUE(world_.RomUnchanged());
  ExpectNoTemporaries(world_.RootDir());
}

// ulimit -n: a soft limit below what a run needs is raised to it; a hard one stops the
// run before anything is done, with EMFILE named, instead of a failure halfway through.
// The hard limit lies below the floor yet above a handful, so that a sanitizer's runtime
// keeps the descriptors of its own checks.
TEST_F(ResourceLimitsTest, TooFewOpenFilesStopTheRunBeforeAnythingIsDone) {
  testing::ProcessOptions options = world_.OptionsFor({});
  options.arguments = {"-c", "ulimit -n 32 && exec \"$0\" /SILENT", world_.ProgramPath()};
  const testing::ProcessResult hard = testing::RunProcess("/bin/sh", options);
  EXPECT_EQ(hard.exitStatus, 131) << hard.standardError;
  EXPECT_NE(hard.standardError.find("may open only 32: Too many open files (EMFILE). Nothing was done."),
            std::string::npos)
      << hard.standardError;
  EXPECT_FALSE(world_.ProgramRequested());
  EXPECT_TRUE(world_.RomUnchanged());

  options.arguments = {"-c", "ulimit -S -n 8 && exec \"$0\" /SILENT", world_.ProgramPath()};
  const testing::ProcessResult soft = testing::RunProcess("/bin/sh", options);
  EXPECT_EQ(soft.exitStatus, 0) << soft.standardError;
  EXPECT_TRUE(world_.Programmed());
}

// A system root on a file system too small for the backup: ENOSPC named, 131, nothing
// programmed, nothing half written. Needs the right to mount a tmpfs.
TEST_F(ResourceLimitsTest, AFullDiskFailsTheBackupWithItsCause) {
  testing::TempFolder mountPoint("zentrel-full");
  if (::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=512k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  }
  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT"};
  launch.environment["ZENTREL_SYSTEM_ROOT"] = mountPoint.path();
  const testing::ProcessResult result = world_.Run(launch);
  EXPECT_EQ(result.exitStatus, 131) << Described(result);
  EXPECT_NE(result.standardError.find("No space left on device (ENOSPC). Nothing was programmed."), std::string::npos)
      << result.standardError;
  EXPECT_FALSE(world_.ProgramRequested());
  EXPECT_TRUE(world_.RomUnchanged());
  ExpectNoTemporaries(mountPoint.path());
  // The next run on a disk with room updates.
  ::umount2(mountPoint.path().c_str(), MNT_DETACH);
  EXPECT_EQ(world_.RunSilent().exitStatus, 0);
}

}  // namespace
}  // namespace zentrel::e2e
