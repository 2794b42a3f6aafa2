// The real program with its update history on a file system that fills up: a small
// tmpfs with no page left (ENOSPC) and a btrfs subvolume at its quota group's limit
// (EDQUOT), full before the intent line or only once the run programs, before its
// outcome line. history.jsonl alone lies on the full file system (a bind mount of one
// file), so that the backup before it still has room. Each run names the cause, ends
// with the table's status and leaves no torn line; the next run, given room, reads the
// history whole. Needs the right to mount (CI runs as root); skipped with the reason
// where that is refused.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "flash/history_json.h"
#include "records/run_state.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr size_t kPage = 4096;

enum class Full { Disk, Quota };
enum class Phase { Intent, Outcome };

// A file system of its own for one file, mounted over that file's name.
class FullFileSystem {
 public:
  explicit FullFileSystem(Full kind) : kind_(kind) {}
  ~FullFileSystem() {
    if (!boundOver_.empty()) ::umount2(boundOver_.c_str(), MNT_DETACH);
    if (mounted_) ::umount2(mountPoint_.path().c_str(), MNT_DETACH);
  }

  // Empty when mounted; else why not (the test skips).
  std::string Mount() {
    if (kind_ == Full::Disk) {
      if (::mount("tmpfs", mountPoint_.path().c_str(), "tmpfs", 0, "size=64k") != 0)
        return std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
      mounted_ = true;
      folder_ = mountPoint_.path();
      return {};
    }
    // A quota group's limit is a real quota that root is held to as well.
    const std::string image = imageFolder_.path() + "/quota.img";
    const std::string script =
        "command -v mkfs.btrfs >/dev/null || { echo 'mkfs.btrfs is not installed'; exit 1; }; "
        "truncate -s 256M \"$1\" && mkfs.btrfs -q \"$1\" >/dev/null && mount -o loop \"$1\" \"$2\" && "
        "btrfs quota enable \"$2\" && btrfs subvolume create \"$2/limited\" >/dev/null && "
        "btrfs qgroup limit 1M \"$2/limited\"";
    testing::ProcessOptions options;
    options.arguments = {"-c", script + " 2>&1", "sh", image, mountPoint_.path()};
    const testing::ProcessResult result = testing::RunProcess("/bin/sh", options);
    mounted_ = fs::exists(mountPoint_.path() + "/limited");
    if (result.exitStatus != 0 || !mounted_) return "cannot make a btrfs with a quota here: " + result.standardOutput;
    folder_ = mountPoint_.path() + "/limited";
    return {};
  }

  // `bytes` as a file on this file system, mounted over `path` (made empty if missing).
  bool BindOver(const std::string& path, const std::string& bytes) {
    const std::string file = folder_ + "/history.jsonl";
    if (!testing::WriteTextFile(file, bytes) || !testing::WriteTextFile(path, "")) return false;
    if (::mount(file.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    boundOver_ = path;
    return true;
  }

  // Writes a filler file until the file system refuses more: ENOSPC or EDQUOT.
  int FillUp() {
    std::FILE* filler = std::fopen((folder_ + "/filler").c_str(), "ab");
    if (!filler) return errno;
    const std::string block(kPage, 'f');
    int refusal = 0;
    while (refusal == 0) {
      if (::write(::fileno(filler), block.data(), block.size()) < 0) refusal = errno;
    }
    ::fsync(::fileno(filler));
    std::fclose(filler);
    ::sync();
    return refusal;
  }
  void MakeRoom() {
    fs::remove(folder_ + "/filler");
    ::sync();
  }

 private:
  Full kind_;
  testing::TempFolder mountPoint_{"zentrel-full-history"};
  testing::TempFolder imageFolder_{"zentrel-quota-image"};
  std::string folder_;
  std::string boundOver_;
  bool mounted_ = false;
};

// A history that ends `free` bytes before the end of its page: one line of blanks,
// which readers pass over.
std::string HistoryEndingBeforeItsPage(size_t free) { return std::string(kPage - free - 1, ' ') + "\n"; }

struct FullCase {
  const char* name;
  Full kind;
  Phase phase;
  const char* cause;
};
void PrintTo(const FullCase& c, std::ostream* out) { *out << c.name; }

class HistoryOnAFullFileSystem : public ::testing::TestWithParam<FullCase> {
 protected:
  void SetUp() override {
    ResetRunState();
    ASSERT_TRUE(world_.Ready());
    ASSERT_TRUE(world_.MakeProgram());
    fs::create_directories(world_.RootDir());
  }

  // The length of an update's intent line, from the same update in a world of its own.
  size_t IntentLength() {
    UpdateWorld twin("corvane", {"--set", "FAULTS.PROGRAM_MS=2000"});
    if (!twin.Ready() || !twin.MakeProgram() || twin.RunSilent().exitStatus != 0) return 0;
    const std::string text = testing::ReadTextFile(twin.RootDir() + "/history.jsonl");
    return text.find('\n');
  }

  std::string History() const { return testing::ReadTextFile(world_.RootDir() + "/history.jsonl"); }

  // The program runs while the programming lasts 2 s.
  UpdateWorld world_{"corvane", {"--set", "FAULTS.PROGRAM_MS=2000"}};
};

TEST_P(HistoryOnAFullFileSystem, TheCauseIsNamedNoLineIsTornAndTheNextRunReadsTheHistory) {
  const FullCase& c = GetParam();
  FullFileSystem full(c.kind);
  if (const std::string whyNot = full.Mount(); !whyNot.empty()) GTEST_SKIP() << whyNot;

  // On the tmpfs a line can be written in part: the page's last bytes take its start.
  // Before the intent, fewer bytes are left than the line has; before the outcome, the
  // intent fits and the outcome does not.
  size_t free = 16;
  if (c.kind == Full::Disk && c.phase == Phase::Outcome) {
    const size_t intent = IntentLength();
    ASSERT_GT(intent, 0u) << "the twin run made no intent line";
    free = intent + 1 + 16;
  }
  const std::string before = HistoryEndingBeforeItsPage(free);
  const std::string historyPath = world_.RootDir() + "/history.jsonl";
  ASSERT_TRUE(full.BindOver(historyPath, before)) << std::strerror(errno);

  testing::ProcessResult result;
  if (c.phase == Phase::Intent || c.kind == Full::Disk) {
    ASSERT_NE(full.FillUp(), 0);
    result = world_.RunSilent();
  } else {
    // The quota fills up while the run programs, after its intent line was kept.
    std::future<testing::ProcessResult> run = std::async(std::launch::async, [&] { return world_.RunSilent(); });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (History().find("\"intent\"") == std::string::npos && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    ASSERT_NE(History().find("\"intent\""), std::string::npos) << "the run never appended its intent";
    EXPECT_EQ(full.FillUp(), EDQUOT);
    result = run.get();
  }

  const std::string after = History();
  if (c.phase == Phase::Intent) {
    // Nothing programmed without its record; the history as it was.
    EXPECT_EQ(result.exitStatus, 131) << Described(result);
    EXPECT_NE(result.standardError.find(c.cause), std::string::npos) << result.standardError;
    EXPECT_NE(result.standardError.find("Nothing was programmed."), std::string::npos) << result.standardError;
    EXPECT_FALSE(world_.ProgramRequested()) << world_.Events();
    EXPECT_TRUE(world_.RomUnchanged());
    EXPECT_EQ(after, before) << "the history was changed";
  } else {
    // The update stands; only its outcome line is missing, and said to be.
    EXPECT_EQ(result.exitStatus, 0) << Described(result);
    EXPECT_TRUE(world_.Programmed()) << world_.Events();
    EXPECT_NE(result.standardError.find("cannot append to the update history " + historyPath + ": " + c.cause),
              std::string::npos)
        << result.standardError;
    ASSERT_EQ(after.rfind(before, 0), 0u) << "the history's earlier bytes changed";
    const HistoryContents contents = ParseHistory(after);
    EXPECT_TRUE(contents.problems.empty()) << "a torn line was left:\n" << after.substr(before.size());
    ASSERT_EQ(contents.records.size(), 1u) << after;
    EXPECT_EQ(contents.records[0].outcome, "unfinished");
  }
  EXPECT_EQ(after.back(), '\n') << "the history does not end with a whole line";

  // Given room, the next run reads the history whole and goes on.
  full.MakeRoom();
  const testing::ProcessResult next = world_.RunSilent();
  const HistoryContents contents = ParseHistory(History());
  EXPECT_TRUE(contents.problems.empty()) << History();
  if (c.phase == Phase::Intent) {
    EXPECT_EQ(next.exitStatus, 0) << Described(next);
    ASSERT_EQ(contents.records.size(), 1u) << History();
    EXPECT_EQ(contents.records[0].outcome, "updated");
  } else {
    // The run that lost its outcome is recorded as interrupted, the new ROM found.
    EXPECT_NE(next.standardError.find("interrupted"), std::string::npos) << next.standardError;
    ASSERT_GE(contents.records.size(), 1u) << History();
    EXPECT_EQ(contents.records[0].outcome, "interrupted");
    EXPECT_EQ(contents.records[0].romFound, "new");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryOnAFullFileSystem,
    ::testing::Values(FullCase{"DiskFullAtTheIntent", Full::Disk, Phase::Intent, "No space left on device (ENOSPC)"},
                      FullCase{"DiskFullAtTheOutcome", Full::Disk, Phase::Outcome, "No space left on device (ENOSPC)"},
                      FullCase{"QuotaFullAtTheIntent", Full::Quota, Phase::Intent, "Disk quota exceeded (EDQUOT)"},
                      FullCase{"QuotaFullAtTheOutcome", Full::Quota, Phase::Outcome, "Disk quota exceeded (EDQUOT)"}),
    [](const ::testing::TestParamInfo<FullCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zentrel::e2e
