// Ctrl+C, SIGTERM and a closed terminal (SIGHUP) while the ROM is being written: the
// real program on a terminal holds the signal until the write is over, says so, and
// ends with the run's real result, the ROM whole. The system is kept from sleeping
// meanwhile in terminal and silent runs (systemd-inhibit, here one that records).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "e2e/update_world.h"
#include "support/pty_runner.h"

namespace zentrel::e2e {
namespace {

struct SignalCase {
  const char* name;
  int signal;
  bool typed;  // Ctrl+C typed on the terminal, else sent to the program
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class HeldSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(HeldSignalTest, ASignalDuringProgrammingWaitsForTheEndOfTheWrite) {
  UpdateWorld world("corvane", {"--set", "FAULTS.PROGRAM_MS=2000"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  UpdateWorld::Launch launch;
  launch.standardInput = "OK\n";
  bool sent = false;
  const testing::TerminalResult result = testing::RunOnTerminal(
      world.ProgramPath(), world.OptionsFor(launch), [&](const std::string& output, pid_t program) {
        if (sent || output.find("working... ") == std::string::npos) return;
        sent = true;
        if (GetParam().typed)
          ::kill(-program, GetParam().signal);  // the terminal's foreground group, as Ctrl+C
        else
          ::kill(program, GetParam().signal);
      });
  ASSERT_TRUE(sent) << result.output;
  ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.output;
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_TRUE(world.Programmed()) << world.Events();
  EXPECT_NE(world.Rom(), world.OriginalRom());
  EXPECT_NE(result.output.find("the signal is held until it is done"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Program BIOS OK !!!!!!"), std::string::npos) << result.output;
  // The run ended: no restart question waited for an answer.
  EXPECT_EQ(result.output.find("Would you like to reboot now ?"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldSignalTest,
                         ::testing::Values(SignalCase{"CtrlC", SIGINT, true}, SignalCase{"Term", SIGTERM, false},
                                           SignalCase{"HangUp", SIGHUP, false}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// A stand-in for systemd-inhibit on PATH that records how it was asked and when its
// input (the lock) ends, and a system bus socket for it to reach (nothing listens: the
// stand-in does not ask it).
class SleepLockTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.Ready());
    ASSERT_TRUE(world.MakeProgram());
    ASSERT_TRUE(testing::WriteTextFile(tools.path() + "/systemd-inhibit",
                                       "#!/bin/sh\n"
                                       "echo \"held $*\" >> \"$SLEEP_LOCK_LOG\"\n"
                                       "cat > /dev/null\n"
                                       "echo released >> \"$SLEEP_LOCK_LOG\"\n"));
    std::filesystem::permissions(tools.path() + "/systemd-inhibit", std::filesystem::perms::owner_all);
    busSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(busSocket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = tools.path() + "/system_bus_socket";
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(busSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override {
    if (busSocket >= 0) ::close(busSocket);
  }
  testing::ProcessResult RunWithBusAt(const std::string& socketPath) {
    UpdateWorld::Launch launch;
    if (GetParam()) launch.arguments = {"/SILENT"};
    launch.standardInput = "OK\nCancel\n";
    launch.environment = {{"PATH", tools.path() + ":" + std::getenv("PATH")},
                        {"SLEEP_LOCK_LOG", tools.path() + "/lock.log"},
                        {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socketPath}};
    return world.Run(launch);
  }
  UpdateWorld world{"corvane"};
  testing::TempFolder tools{"zentrel-tools"};
  int busSocket = -1;
};

TEST_P(SleepLockTest, TheSystemIsKeptFromSleepingWhileTheRomIsWritten) {
  const testing::ProcessResult result = RunWithBusAt(tools.path() + "/system_bus_socket");
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(world.Programmed());
  EXPECT_EQ(testing::ReadTextFile(tools.path() + "/lock.log"),
            "held --what=sleep --who=Zentrel --why=The BIOS is being updated --mode=block cat\nreleased\n");
}

// Without a system bus logind cannot be asked: no holder is started, and the update
// goes on as where systemd-inhibit is missing.
TEST_P(SleepLockTest, NoHolderIsStartedWhereTheSystemBusIsAbsent) {
  const testing::ProcessResult result = RunWithBusAt(tools.path() + "/no_such_socket");
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(world.Programmed());
  EXPECT_FALSE(std::filesystem::exists(tools.path() + "/lock.log"));
}

INSTANTIATE_TEST_SUITE_P(Runs, SleepLockTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Silent" : "OnTheTerminal";
                         });

}  // namespace
}  // namespace zentrel::e2e
