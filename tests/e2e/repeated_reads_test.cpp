// A silent run reads its settings and the machine's description key by key: each file
// is opened once and the program folder listed once while they stay the same; and it
// flushes to the disk only what must outlast a power cut, each file and folder once.
// As the system calls of a real run traced by strace show.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/ascii_case.h"
#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;

struct SettingsCase {
  const char* name;
  const char* settingsFile;  // beside the program, or none
  bool earlierRun = false;   // the system root holds the lock file of an earlier run
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class RepeatedReadsTest : public ::testing::TestWithParam<SettingsCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

#ifdef _WIN32
TEST_P(RepeatedReadsTest, EachFileIsReadOnceAndTheProgramFolderListedOnce) {
  GTEST_SKIP() << "strace follows Linux processes only";
}
TEST(TracedFlushesTest, OnlyWhatMustOutlastAPowerCutIsFlushedAndEachOnce) {
  GTEST_SKIP() << "strace follows Linux processes only";
}
#else
constexpr const char* kStrace = "/usr/bin/strace";

// One traced call: "PID name(arguments) = result".
struct TracedCall {
  std::string name;
  std::string line;
};

std::vector<TracedCall> CallsIn(const std::string& trace) {
  std::vector<TracedCall> calls;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    const size_t open = line.find('(', space);
    if (space == std::string::npos || open == std::string::npos) continue;
    std::string name = line.substr(space + 1, open - space - 1);
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    calls.push_back({name, line});
  }
  return calls;
}

// The path a traced open names: its first quoted argument.
std::string OpenedPath(const TracedCall& call) {
  const size_t start = call.line.find('"');
  const size_t end = start == std::string::npos ? start : call.line.find('"', start + 1);
  if (end == std::string::npos) return {};
  return call.line.substr(start + 1, end - start - 1);
}

// The updater and the driver open inside their held machine folders with openat2.
bool IsOpen(const TracedCall& call) { return call.name == "openat" || call.name == "open" || call.name == "openat2"; }

// Opens of a file of that name, in any case, in any folder.
size_t OpensOf(const std::vector<TracedCall>& calls, std::string_view fileName) {
  size_t count = 0;
  for (const TracedCall& call : calls) {
    if (IsOpen(call) && platform::EqualsIgnoringCase(fs::path(OpenedPath(call)).filename().string(), fileName)) {
      ++count;
    }
  }
  return count;
}

// Every call that names a file of that name, in any case, in any folder: its opens and
// the looks at it (stat, lstat, statx, newfstatat).
size_t LookupsOf(const std::vector<TracedCall>& calls, std::string_view fileName) {
  size_t count = 0;
  for (const TracedCall& call : calls) {
    const bool looks = IsOpen(call) || call.name == "newfstatat" || call.name == "stat" || call.name == "lstat" ||
                       call.name == "statx";
    if (looks && platform::EqualsIgnoringCase(fs::path(OpenedPath(call)).filename().string(), fileName)) ++count;
  }
  return count;
}

// Opens of the folder itself for a listing.
size_t ListingsOf(const std::vector<TracedCall>& calls, const std::string& folder) {
  size_t count = 0;
  for (const TracedCall& call : calls) {
    if (!IsOpen(call) || call.line.find("O_DIRECTORY") == std::string::npos) continue;
    std::string path = OpenedPath(call);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == folder) ++count;
  }
  return count;
}

// Why strace cannot follow a program here (not installed, ptrace refused), or empty.
std::string WhyStraceCannotTrace(const std::string& traceFile) {
  if (::access(kStrace, X_OK) != 0) return "strace is not installed";
  testing::ProcessOptions options;
  options.arguments = {"-f", "-o", traceFile, "/bin/true"};
  const testing::ProcessResult probe = testing::RunProcess(kStrace, options);
  if (probe.exited && probe.exitStatus == 0) return {};
  return "strace cannot trace here: " + probe.standardError + probe.error;
}

// A silent update (/ENB: the restart it may ask for is noted, not made) of world's
// program under strace with the given filter; *calls gets the traced calls.
bool TracedSilentUpdate(UpdateWorld& world, const std::string& filter, const std::string& traceFile,
                        std::vector<TracedCall>* calls) {
  UpdateWorld::Launch launch;
  // The leak check of a sanitizer build cannot run under ptrace: the traced run goes
  // without it (the untraced runs of every other test keep it).
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  launch.environment["ASAN_OPTIONS"] = std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
  testing::ProcessOptions options = world.OptionsFor(launch);
  options.arguments = {"-f", "-y", "-e", filter, "-o", traceFile, world.ProgramPath(), "/SILENT", "/ENB"};
  const testing::ProcessResult result = testing::RunProcess(kStrace, options);
  *calls = CallsIn(testing::ReadTextFile(traceFile));
  fs::remove(traceFile);
  EXPECT_TRUE(result.exited) << result.error << result.standardError;
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(world.Programmed()) << world.Events();
  return result.exited && result.exitStatus == 0 && !calls->empty();
}

TEST_P(RepeatedReadsTest, EachFileIsReadOnceAndTheProgramFolderListedOnce) {
  const SettingsCase& c = GetParam();
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  const std::string traceFile = world.RootDir() + "-trace";
  if (const std::string why = WhyStraceCannotTrace(traceFile); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(world.MakeProgram());
  // The program asks for setting.ini: a file in another case is the one it reads.
  // Observable only when the file is read: a restart after programming.
  if (c.settingsFile) {
    ASSERT_TRUE(testing::WriteTextFile(world.ProgramDir() + "/" + c.settingsFile, "[FUNCTION]\nREBOOT=1\n"));
  }
  if (c.earlierRun) {
    fs::create_directories(world.RootDir());
    ASSERT_TRUE(testing::WriteTextFile(world.RootDir() + "/services.lock", ""));
  }
  // The folder and the files were made just now: a folder or file changed within the
  // clock tick of its read is read again, since its times could not show a second
  // change in that tick. A real program folder is older than its run.
  ::usleep(20000);

  std::vector<TracedCall> calls;
  ASSERT_TRUE(
      TracedSilentUpdate(world, "trace=openat,openat2,open,getdents64,newfstatat,stat,lstat,statx", traceFile, &calls));
  EXPECT_EQ(world.RestartRequested("0x6"), c.settingsFile != nullptr) << world.Events();
  // The settings are found once for all their keys: the name as written, and where it
  // is not there, the name in the folder's listing and the open of the file found.
  EXPECT_LE(LookupsOf(calls, "setting.ini"), c.settingsFile ? 4u : 2u);
  // The updater reads the machine's description once, through the machine folder it
  // opened; the driver module, loaded into the same process, reads it itself as it
  // loads: two opens in all.
  const size_t machineOpens = OpensOf(calls, "machine.ini");
  EXPECT_GE(machineOpens, 1u);
  EXPECT_LE(machineOpens, 2u);
  // Every call of the service manager and every platform query asks it again (the
  // machine's faults, its platform, its power): answered from what was read while the
  // file stays the same, its name never looked at again. The name as written looked at
  // once by the profile reader, and the two opens.
  EXPECT_LE(LookupsOf(calls, "machine.ini"), 3u);
  EXPECT_EQ(OpensOf(calls, "setting.ini"), c.settingsFile ? 1u : 0u);
  // Every call of the service manager takes the lock and reads the records: the lock
  // file stays open for the run, and the records file is opened only to be held after
  // each replacement (its temporary files) and at most once to be read.
  EXPECT_EQ(OpensOf(calls, "services.lock"), 1u);
  // Nor looked at again before each locked call (some twenty): its own status tells
  // that the name still names it once the name was seen to after the file's last
  // change. A lock file of an earlier run is looked up by its open alone; one made by
  // this run's open is looked at again while the clock still stands at the tick it was
  // made in, a few milliseconds.
  if (c.earlierRun) {
    EXPECT_EQ(LookupsOf(calls, "services.lock"), 1u);
  } else {
    EXPECT_LE(LookupsOf(calls, "services.lock"), 10u);
  }
  size_t replacements = 0;
  for (const TracedCall& call : calls) {
    const std::string name = fs::path(OpenedPath(call)).filename().string();
    if (IsOpen(call) && name.rfind(".services.ini.tmp", 0) == 0) ++replacements;
  }
  EXPECT_GE(replacements, 1u);
  EXPECT_LE(OpensOf(calls, "services.ini"), replacements + 1);
  // Its name is looked at only where it changed: before each replacement and to hold
  // the new file, and by the first calls while it does not exist yet. Not once per call
  // of the service manager, some twenty of them.
  EXPECT_LE(LookupsOf(calls, "services.ini"), 2 * replacements + 3);
  // The ROM file (1 MiB, read back in four pieces of 256 KiB, a request each) is opened
  // by the driver at its start and held through the ROM's read and the programming
  // request's, let go of as the write replaces it, and the new file opened once for the
  // read-back; the programming request pins the file as it was, for a restore, with an
  // opening of its own. Not once per request, nor once per piece.
  EXPECT_LE(OpensOf(calls, "rom.bin"), 3u);
  // Not once per key: the settings are read key by key, some thirty of them.
  const size_t listings = ListingsOf(calls, world.ProgramDir());
  EXPECT_GE(listings, 1u);
  EXPECT_LE(listings, 3u);
}

// The file or folder a traced flush names (strace -y: "fsync(4</path>)"), or empty.
std::string FlushedPath(const TracedCall& call) {
  const size_t start = call.line.find('<');
  const size_t end = start == std::string::npos ? start : call.line.find('>', start + 1);
  if (end == std::string::npos) return {};
  return call.line.substr(start + 1, end - start - 1);
}

TEST(TracedFlushesTest, OnlyWhatMustOutlastAPowerCutIsFlushedAndEachOnce) {
  ResetRunState();
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  const std::string traceFile = world.RootDir() + "-trace";
  if (const std::string why = WhyStraceCannotTrace(traceFile); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(world.MakeProgram());
  std::vector<TracedCall> calls;
  ASSERT_TRUE(TracedSilentUpdate(world, "trace=fsync,fdatasync,syncfs,sync", traceFile, &calls));

  std::vector<std::string> flushed;
  for (const TracedCall& call : calls) {
    if (call.line.find("resumed>") != std::string::npos) continue;  // the end of a call already counted
    flushed.push_back(FlushedPath(call));
  }
  auto count = [&](auto matches) {
    size_t n = 0;
    for (const std::string& path : flushed) n += matches(path) ? 1 : 0;
    return n;
  };
  auto in = [](const std::string& folder) {
    return [folder](const std::string& path) { return fs::path(path).parent_path() == fs::path(folder); };
  };
  auto named = [](const std::string& folder) { return [folder](const std::string& path) { return path == folder; }; };
  const std::string backups = world.RootDir() + "/backups";
  // The backup, its metadata and its digest, each written whole to a temporary name and
  // flushed; one flush of their folder makes the three names last.
  EXPECT_EQ(count(in(backups)), 3u);
  EXPECT_EQ(count(named(backups)), 1u);
  // The ROM file, replaced by its flushed new version, and its folder.
  EXPECT_EQ(count(in(world.MachineDir())), 1u);
  EXPECT_EQ(count(named(world.MachineDir())), 1u);
  // The history gains the run's intent and then its outcome, each flushed; the system
  // root once, as the history is new.
  EXPECT_EQ(count(named(world.RootDir() + "/history.jsonl")), 2u);
  EXPECT_EQ(count(named(world.RootDir())), 1u);
  // The service records describe loaded drivers, which a restart unloads: never flushed.
  EXPECT_EQ(count([](const std::string& path) { return path.find("services.ini") != std::string::npos; }), 0u);
  // Nothing else, and no flush of a whole file system.
  std::string all;
  for (const std::string& path : flushed) all += path + "\n";
  EXPECT_EQ(flushed.size(), 9u) << all;
  EXPECT_EQ(count([](const std::string& path) { return path.empty(); }), 0u);
}
#endif

INSTANTIATE_TEST_SUITE_P(Settings, RepeatedReadsTest,
                         ::testing::Values(SettingsCase{"Absent", nullptr},
                                           SettingsCase{"InAnotherCase", "SETTING.INI"},
                                           SettingsCase{"AfterAnEarlierRun", nullptr, true}),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zentrel::e2e
