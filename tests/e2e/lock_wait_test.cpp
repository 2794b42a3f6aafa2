// A system root shared with other users: a lock another process keeps, and a root the
// run may not write. Each run ends with a message that names the file or folder and
// the status docs/usage.md lists, and programs nothing.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;

// A lock held by this test process, as another user's run would hold it.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

struct HeldLockCase {
  const char* name;
  const char* lockFile;
  std::vector<std::string> arguments;
  int status;
  const char* message;
};

void PrintTo(const HeldLockCase& c, std::ostream* out) { *out << c.name; }

class HeldLockTest : public ::testing::TestWithParam<HeldLockCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

// The wait is bounded: the run gives up (the test's hang guard is far longer) and says
// which lock stopped it. The single-instance lock is not waited for at all.
TEST_P(HeldLockTest, TheRunGivesUpWithAMessage) {
  const HeldLockCase& c = GetParam();
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  fs::create_directories(world.RootDir());
  ASSERT_TRUE(testing::WriteTextFile(world.RootDir() + "/registry.reg",
                                     "Windows Registry Editor Version 5.00\r\n\r\n"
                                     "[HKEY_CURRENT_USER\\Software\\Corvane\\update]\r\n\"Boot\"=dword:00000003\r\n"));
  const HeldLock held(world.RootDir() + "/" + c.lockFile);
  ASSERT_TRUE(held.Locked());

  UpdateWorld::Launch launch;
  launch.arguments = c.arguments;
  launch.timeout = std::chrono::seconds(60);
  const testing::ProcessResult result = world.Run(launch);
  ASSERT_FALSE(result.timedOut) << "the run waited for the lock without end";
  EXPECT_EQ(result.exitStatus, c.status) << result.standardError;
  EXPECT_NE((result.standardError + result.standardOutput).find(c.message), std::string::npos)
      << result.standardError << result.standardOutput;
  EXPECT_FALSE(world.ProgramRequested());
  EXPECT_TRUE(world.RomUnchanged());
}

INSTANTIATE_TEST_SUITE_P(
    Locks, HeldLockTest,
    ::testing::Values(
        HeldLockCase{"Registry", "registry.reg.lock", {"/SILENT", "/GO"}, 131,
                     "registry.reg.lock is held by another process; gave up after 5 seconds"},
        HeldLockCase{"ServiceRecords", "services.lock", {"/SILENT"}, 152,
                     "services.lock is held by another process; gave up after 5 seconds"},
        HeldLockCase{"SingleInstance", "Zentrel.lock", {}, 128, "Zentrel have been running !"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadOnlyRootCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string standardInput;
  bool box;  // shown as a box on the terminal
};

void PrintTo(const ReadOnlyRootCase& c, std::ostream* out) { *out << c.name; }

class ReadOnlyRootTest : public ::testing::TestWithParam<ReadOnlyRootCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

// A root the user may not write (another user's, or a read-only mount): not "another
// instance runs" (128) but its own status, with the folder named.
TEST_P(ReadOnlyRootTest, EndsWith131NamingTheFolder) {
  const ReadOnlyRootCase& c = GetParam();
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  fs::create_directories(world.RootDir());
  world.OpenToEveryone();
  ASSERT_EQ(::chmod(world.RootDir().c_str(), 0555), 0);

  UpdateWorld::Launch launch;
  launch.arguments = c.arguments;
  launch.standardInput = c.standardInput;
  launch.asUnprivilegedUser = true;
  const testing::ProcessResult result = world.Run(launch);
  ::chmod(world.RootDir().c_str(), 0755);
  if (result.exitStatus == 127 || result.exitStatus == 126) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(result.exitStatus, 131) << Described(result) << result.standardError;
  const std::string line = "Zentrel cannot write in the system root " + world.RootDir() + "/";
  EXPECT_NE(result.standardError.find(line), std::string::npos) << result.standardError;
  EXPECT_NE(result.standardError.find("Permission denied"), std::string::npos) << result.standardError;
  EXPECT_EQ(result.standardOutput.find("== update ==\n" + line) != std::string::npos, c.box) << result.standardOutput;
  EXPECT_TRUE(world.RomUnchanged());
  EXPECT_TRUE(fs::is_empty(world.RootDir())) << "something was written in the root";
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadOnlyRootTest,
                         ::testing::Values(ReadOnlyRootCase{"Interactive", {}, "OK\n", true},
                                           ReadOnlyRootCase{"Silent", {"/SILENT"}, "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel::e2e
