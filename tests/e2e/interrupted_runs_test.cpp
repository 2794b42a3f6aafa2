// A silent update killed with SIGKILL at each step between its backup and its outcome,
// then the next run of the same system root: it removes what the killed run left half
// written, settles a backup without its digest, records the killed run's outcome with
// what the ROM holds now, and updates. The kill lands exactly on one system call of the
// killed run (strace's fault injection), or, while the programming request waits, when
// the run's intent is on the disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "flash/history_json.h"
#include "flash/update_backup.h"
#include "killable_run.h"
#include "platform/profile/private_profile.h"
#include "records/run_state.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kStrace = "/usr/bin/strace";

std::string WhyStraceCannotInject() {
  if (::access(kStrace, X_OK) != 0) return "strace is not installed";
  testing::ProcessOptions options;
  options.arguments = {"-f", "-qq", "-o", "/dev/null", "/bin/true"};
  const testing::ProcessResult probe = testing::RunProcess(kStrace, options);
  if (probe.exited && probe.exitStatus == 0) return {};
  return "strace cannot trace here: " + probe.standardError + probe.error;
}

enum class BackupLeft { None, WithoutDigest, Whole };
enum class Found { NotRecorded, Old, New };

struct KillCase {
  const char* name;
  // strace's arguments that kill the run: the calls traced (with -P, only those on
  // the path, relative to the system root) and the one that gets SIGKILL. Empty: the
  // kill while the programming request waits.
  const char* path;
  const char* syscall;
  int when;
  BackupLeft backupLeft;  // what the killed run left in backups/
  bool partialLeft;       // and a temporary file there
  Found found;            // the next run's record of the killed run
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

// In a fresh root a silent update touches history.jsonl four times: the look for an
// open intent, the size before its intent, the intent, the outcome. renameat2 names
// the backup, its metadata, then its digest file.
const KillCase kCases[] = {
    {"AsTheBackupIsNamed", nullptr, "renameat2", 1, BackupLeft::None, true, Found::NotRecorded},
    {"BeforeTheIntent", "history.jsonl", "openat", 3, BackupLeft::WithoutDigest, false, Found::NotRecorded},
    {"AsTheDigestFileIsNamed", nullptr, "renameat2", 3, BackupLeft::WithoutDigest, true, Found::Old},
    {"WhileProgramming", nullptr, nullptr, 0, BackupLeft::Whole, false, Found::Old},
    {"AfterTheWriteBeforeTheOutcome", "history.jsonl", "openat", 4, BackupLeft::Whole, false, Found::New},
};

class InterruptedRunsTest : public ::testing::TestWithParam<KillCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool HasIntent(const UpdateWorld& world) {
  return testing::ReadTextFile(world.RootDir() + "/history.jsonl").find("\"entry\":\"intent\"") != std::string::npos;
}

bool HasDigestFile(const UpdateWorld& world) {
  for (const std::string& name : Names(world.RootDir() + "/backups")) {
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".sha256") == 0) return true;
  }
  return false;
}

// Kills the run at the case's moment; true once it died of SIGKILL.
bool KillAtItsMoment(const UpdateWorld& world, const KillCase& c) {
  if (c.syscall == nullptr) {
    // The programming request waits a minute before it writes: the run is killed as
    // soon as its intent and backup are on the disk.
    if (!platform::WritePrivateProfileStringA("FAULTS", "PROGRAM_MS", "60000", world.MachineDir() + "/machine.ini")) {
      return false;
    }
    KillableRun run(world, {"/SILENT"});
    if (!run.Started()) return false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!(HasIntent(world) && HasDigestFile(world)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    run.Kill();
    const int status = run.Wait();
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL &&
           platform::WritePrivateProfileStringA("FAULTS", "PROGRAM_MS", "0", world.MachineDir() + "/machine.ini");
  }
  UpdateWorld::Launch launch;
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  launch.environment["ASAN_OPTIONS"] = std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
  testing::ProcessOptions options = world.OptionsFor(launch);
  options.arguments = {"-f", "-qq", "-o", "/dev/null"};
  if (c.path) options.arguments.insert(options.arguments.end(), {"-P", world.RootDir() + "/" + c.path});
  options.arguments.insert(options.arguments.end(),
                           {"-e", std::string("trace=") + c.syscall, "-e",
                            std::string("inject=") + c.syscall + ":signal=SIGKILL:when=" + std::to_string(c.when),
                            world.ProgramPath(), "/SILENT"});
  const testing::ProcessResult result = testing::RunProcess(kStrace, options);
  // strace ends as its tracee did.
  return (result.signalled && result.signal == SIGKILL) || (result.exited && result.exitStatus == 128 + SIGKILL);
}

UpdateRecord Newest(const UpdateWorld& world) {
  const HistoryContents contents = ParseHistory(testing::ReadTextFile(world.RootDir() + "/history.jsonl"));
  return contents.records.empty() ? UpdateRecord{} : contents.records.back();
}

TEST_P(InterruptedRunsTest, TheNextRunTidiesRecordsAndUpdates) {
  const KillCase& c = GetParam();
  if (const std::string why = WhyStraceCannotInject(); c.syscall && !why.empty()) GTEST_SKIP() << why;
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(OptionString({option::kKeepDmi, option::kKeepBootBlock})));
  ASSERT_TRUE(KillAtItsMoment(world, c)) << world.Events();

  // What the kill left.
  const std::string backups = world.RootDir() + "/backups";
  std::vector<std::string> bins, digests, partials;
  for (const std::string& name : Names(backups)) {
    if (name.rfind(".partial-", 0) == 0) partials.push_back(name);
    else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) bins.push_back(name);
    else if (name.size() > 7 && name.compare(name.size() - 7, 7, ".sha256") == 0) digests.push_back(name);
  }
  EXPECT_EQ(!partials.empty(), c.partialLeft) << ::testing::PrintToString(Names(backups));
  EXPECT_EQ(bins.size(), c.backupLeft == BackupLeft::None ? 0u : 1u);
  EXPECT_EQ(digests.size(), c.backupLeft == BackupLeft::Whole ? 1u : 0u);
  const bool written = c.found == Found::New;
  EXPECT_EQ(world.RomUnchanged(), !written);
  const UpdateRecord killed = Newest(world);
  if (c.found != Found::NotRecorded) {
    EXPECT_EQ(killed.entry, "intent");
    EXPECT_EQ(killed.outcome, "unfinished");
    EXPECT_EQ(killed.romSha256, Sha256Hex(world.OriginalRom().data(), world.OriginalRom().size()));
    EXPECT_EQ(killed.backupSha256, killed.romSha256);
    EXPECT_EQ(killed.writeSha256.size(), 64u);
  }

  const testing::ProcessResult next = world.RunSilent();
  EXPECT_EQ(next.exitStatus, 0) << Described(next);
  const std::string& said = next.standardError;
  for (const std::string& partial : partials) {
    EXPECT_NE(said.find("removed " + backups + "/" + partial + ", left unfinished by an interrupted run\n"),
              std::string::npos)
        << said;
  }
  for (const std::string& name : Names(backups)) EXPECT_NE(name.rfind(".partial-", 0), 0u) << name;

  if (c.backupLeft == BackupLeft::WithoutDigest) {
    const std::string backup = backups + "/" + bins[0];
    if (c.found == Found::NotRecorded) {
      // No intent vouches for its bytes: kept, and named for what it is.
      EXPECT_NE(said.find("the backup " + backup + " has no digest that vouches for it; it is kept as " + backup +
                          ".unverified\n"),
                std::string::npos)
          << said;
      EXPECT_TRUE(fs::is_regular_file(backup + ".unverified"));
      EXPECT_EQ(testing::ReadTextFile(backup + ".unverified").size(), world.OriginalRom().size());
      EXPECT_FALSE(fs::exists(backup + ".unverified.sha256"));
      // Its metadata went with it.
      EXPECT_TRUE(fs::is_regular_file(backup + ".unverified.json"));
    } else {
      EXPECT_NE(said.find("the backup " + backup + " of an interrupted run was complete; its digest file is written now\n"),
                std::string::npos)
          << said;
      EXPECT_EQ(testing::ReadTextFile(backup + ".sha256"), killed.backupSha256 + "  " + bins[0] + "\n");
    }
  }

  const HistoryContents history = ParseHistory(testing::ReadTextFile(world.RootDir() + "/history.jsonl"));
  ASSERT_EQ(history.records.size(), c.found == Found::NotRecorded ? 1u : 2u);
  EXPECT_TRUE(history.problems.empty());
  EXPECT_EQ(history.records.back().outcome, "updated");
  if (c.found != Found::NotRecorded) {
    const UpdateRecord& interrupted = history.records[0];
    EXPECT_EQ(interrupted.runId, killed.runId);
    EXPECT_EQ(interrupted.outcome, "interrupted");
    EXPECT_EQ(interrupted.romFound, written ? "new" : "old");
    EXPECT_EQ(interrupted.romFoundSha256, written ? killed.writeSha256 : killed.romSha256);
    EXPECT_EQ(interrupted.exitStatus, -1);
    EXPECT_NE(said.find("the run " + killed.runId + " of " + killed.time + " was interrupted while updating; the ROM holds " +
                        (written ? "the new BIOS" : "the BIOS it had before")),
              std::string::npos)
        << said;
    // The run that wrote records what it wrote: the same ROM the killed one would have left.
    EXPECT_EQ(history.records[1].writeSha256, killed.writeSha256);
    EXPECT_NE(history.records[1].runId, killed.runId);
  }
  // A third run finds nothing left to put right.
  const testing::ProcessResult third = world.RunSilent();
  EXPECT_EQ(third.exitStatus, 0);
  EXPECT_EQ(third.standardError, "");
}

INSTANTIATE_TEST_SUITE_P(Kills, InterruptedRunsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// A restore killed once the chip holds the backup (at the durable step of the ROM's
// replacement, the machine folder's fsync) left a written chip with no record of the
// run: its intent line now precedes the write, and the next run records the outcome.
TEST(InterruptedRestoreTest, ARestoreKilledAfterItsWriteIsRecordedByTheNextRun) {
  if (const std::string why = WhyStraceCannotInject(); !why.empty()) GTEST_SKIP() << why;
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const testing::ProcessResult update = world.RunSilent();
  ASSERT_EQ(update.exitStatus, 0) << Described(update);
  ASSERT_FALSE(world.RomUnchanged());
  const std::vector<uint8_t> updated = world.Rom();

  UpdateWorld::Launch launch;
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  launch.environment["ASAN_OPTIONS"] = std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
  testing::ProcessOptions options = world.OptionsFor(launch);
  options.arguments = {"-f", "-qq", "-o", "/dev/null", "-P", world.MachineDir(), "-e", "trace=fsync",
                       "-e", "inject=fsync:signal=SIGKILL:when=1", world.ProgramPath(), "/SILENT", "--restore"};
  const testing::ProcessResult killed = testing::RunProcess(kStrace, options);
  ASSERT_TRUE((killed.signalled && killed.signal == SIGKILL) || (killed.exited && killed.exitStatus == 128 + SIGKILL))
      << Described(killed);
  ASSERT_TRUE(world.RomUnchanged()) << "the kill did not come after the backup was written";

  const UpdateRecord intent = Newest(world);
  EXPECT_EQ(intent.entry, "intent");
  EXPECT_EQ(intent.run, "restore");
  EXPECT_EQ(intent.romSha256, Sha256Hex(updated.data(), updated.size()));
  EXPECT_EQ(intent.writeSha256, intent.backupSha256);

  const testing::ProcessResult next = world.RunSilent();
  EXPECT_EQ(next.exitStatus, 0) << Described(next);
  EXPECT_NE(next.standardError.find("the run " + intent.runId + " of " + intent.time + " was interrupted"),
            std::string::npos)
      << next.standardError;
  const HistoryContents history = ParseHistory(testing::ReadTextFile(world.RootDir() + "/history.jsonl"));
  EXPECT_TRUE(history.problems.empty());
  bool recorded = false;
  for (const UpdateRecord& record : history.records) {
    if (record.runId != intent.runId) continue;
    recorded = true;
    EXPECT_EQ(record.outcome, "interrupted");
    EXPECT_EQ(record.romFound, "new");
  }
  EXPECT_TRUE(recorded) << "the killed restore has no record";
}

}  // namespace
}  // namespace zentrel::e2e

namespace zentrel::e2e {
namespace {

// A silent run asked to end (SIGTERM) while the driver's service starts, before the
// flash sequence: it stops and removes the service as at any end, records nothing (no
// sequence began), and dies of the signal.
TEST(EndingSignalTest, WhileTheDriverStartsTheRunEndsCleanlyAndThenByItsSignal) {
  ResetRunState();
  UpdateWorld world("corvane", {"--set", "FAULTS.SERVICE_START_MS=3000"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  KillableRun run(world, {"/SILENT"});
  ASSERT_TRUE(run.Started());
  const std::string services = world.RootDir() + "/services.ini";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (testing::ReadTextFile(services).find("flash") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_NE(testing::ReadTextFile(services).find("flash"), std::string::npos) << "the service never started";
  ASSERT_EQ(::kill(run.Pid(), SIGTERM), 0);
  const int status = run.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
  EXPECT_EQ(testing::ReadTextFile(services).find("flash"), std::string::npos)
      << "the service was left behind:\n" << testing::ReadTextFile(services);
  EXPECT_FALSE(fs::exists(world.RootDir() + "/history.jsonl"));
  EXPECT_FALSE(world.ProgramRequested());
  EXPECT_TRUE(world.RomUnchanged());
}

}  // namespace
}  // namespace zentrel::e2e
