// Runs that share one system root: what one run leaves behind (a lock file of the
// administrator's, a driver service that would not stop) does not break the next.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;

class SharedRootTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

// The instance lock needs only read access: another user after the administrator's
// run is told that the driver cannot start for them (150), not that another instance
// runs (128).
TEST_F(SharedRootTest, TheAdministratorsLockFileServesAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the administrator to run the program as another user";
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const testing::ProcessResult first = world.RunSilent();
  ASSERT_EQ(first.exitStatus, 0) << Described(first);
  const std::string lock = world.RootDir() + "/Zentrel.lock";
  ASSERT_TRUE(fs::exists(lock));
  world.OpenToEveryone();
  ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);  // as the administrator's run left it

  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT"};
  launch.asUnprivilegedUser = true;
  const testing::ProcessResult other = world.Run(launch);
  if (other.exitStatus == 127 || other.exitStatus == 126) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(other.exitStatus, 150) << Described(other);
  EXPECT_EQ(fs::status(lock).permissions() & fs::perms::all, fs::perms(0644)) << "the lock file is left as it was";
}

// A driver service that cannot be stopped stays loaded, as a Windows kernel driver
// does: the next run finds its device served and updates again.
TEST_F(SharedRootTest, AServiceThatCannotBeStoppedServesTheNextRun) {
  UpdateWorld world("corvane", {"--set", "FAULTS.SERVICE_STOP_FAIL=1"});
  ASSERT_TRUE(world.Ready());
  // Verifying nothing, so that the same image is flashed again by the next run.
  ASSERT_TRUE(world.MakeProgram(OptionString({0, 5})));
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const testing::ProcessResult result = world.RunSilent();
    EXPECT_EQ(result.exitStatus, 0) << Described(result);
  }
  const std::string events = world.Events();
  size_t programmed = 0;
  for (size_t at = events.find("\nprogram "); at != std::string::npos; at = events.find("\nprogram ", at + 1)) ++programmed;
  if (events.rfind("program ", 0) == 0) ++programmed;
  EXPECT_EQ(programmed, 3u) << events;
}

// registry.reg as regedit exports it (UTF-16LE with its mark, CRLF): /GO counts down
// from it, and the store stays UTF-16LE.
TEST_F(SharedRootTest, ARegeditExportInUtf16CountsDownTheBootCounter) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const auto unicode = [](std::string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) bytes.append({c, '\0'});
    return bytes;
  };
  const std::string header =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Corvane\\update]\r\n";
  fs::create_directories(world.RootDir());
  ASSERT_TRUE(testing::WriteTextFile(world.RootDir() + "/registry.reg", unicode(header + "\"Boot\"=dword:00000001\r\n\r\n")));

  const testing::ProcessResult counted = world.RunSilent({"/GO"});
  EXPECT_EQ(counted.exitStatus, 0) << Described(counted);
  EXPECT_TRUE(world.Programmed()) << "one run was left: " << world.Events();
  EXPECT_EQ(testing::ReadTextFile(world.RootDir() + "/registry.reg"),
            unicode(header + "\"Boot\"=dword:00000000\r\n\r\n"));

  const std::string events = world.Events();
  const testing::ProcessResult spent = world.RunSilent({"/GO"});
  EXPECT_EQ(spent.exitStatus, 0) << Described(spent);
  EXPECT_EQ(world.Events(), events) << "the spent counter ends the run before the driver";
}

}  // namespace
}  // namespace zentrel::e2e
