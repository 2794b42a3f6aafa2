// The terminal host against what could turn it: texts of an image that hold escape
// sequences, the typed setup password left in memory, and a signal at the password
// prompt that would leave the terminal without echo. The real program runs on a
// pseudo-terminal of its own, as a user at a console would run it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "flash/history_json.h"
#include "platform/device/service_database.h"
#include "records/run_state.h"
#include "support/temp_folder.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

using namespace std::chrono_literals;

// --- Escape sequences in the image's texts --------------------------------------------

struct EscapeCase {
  const char* name;
  const char* option;  // zentrel-mkrom's option of the new image
  const char* text;
  const char* shown;   // how the terminal shows it
};

void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }

class ImageTextEscapeTest : public ::testing::TestWithParam<EscapeCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(ImageTextEscapeTest, EveryControlCharacterIsShownAsAnEscape) {
  const EscapeCase& c = GetParam();
  UpdateWorld world("corvane", {c.option, c.text});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  UpdateWorld::Launch launch;
  launch.standardInput = "Cancel\n";
  const testing::ProcessResult result = world.Run(launch);
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  const std::string& out = result.standardOutput;
  EXPECT_NE(out.find(c.shown), std::string::npos) << out;
  for (const char control : {'\x1b', '\x07', '\x9b', '\r', '\b'}) {
    EXPECT_EQ(out.find(control), std::string::npos) << "raw control 0x" << std::hex
                                                    << (static_cast<int>(control) & 0xFF) << " in:\n" << out;
  }
  EXPECT_NE(out.find("Are you sure you want to update the BIOS ?"), std::string::npos) << out;
  EXPECT_TRUE(world.RomUnchanged());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ImageTextEscapeTest,
    ::testing::Values(
        // Sets the window title, then clears the screen just before the question.
        EscapeCase{"VersionTitleAndClear", "--new-version", "V\x1b]0;pwned\x07\x1b[2J", "V\\x1b]0;pwned\\x07\\x1b[2J"},
        // An 8-bit CSI, and a full reset.
        EscapeCase{"SerialEightBitCsiAndReset", "--new-serial", "S\x9b" "31m\x1b" "c", "S\\x9b3"},
        // A carriage return and backspaces that would overwrite what was printed.
        EscapeCase{"VersionOverwritesItsLine", "--new-version", "V1.99\r\b\bV9", "V1.99\\x0d\\x08\\x08V9"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A run on a pseudo-terminal --------------------------------------------------------

constexpr char kPassword[] = "q7w3e9r1";
// The set-1 scan codes the firmware compares for it.
const std::vector<uint8_t> kPasswordKeys = {0x10, 0x08, 0x11, 0x04, 0x12, 0x0A, 0x13, 0x02};
constexpr char kPasswordPrompt[] = "Password Check";
constexpr char kUpdateQuestion[] = "Are you sure you want to update the BIOS ?";

// The program on the slave side of a pseudo-terminal; the test keeps the slave open
// too, to read its modes after the program is gone.
class TerminalRun {
 public:
  TerminalRun(const UpdateWorld& world) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    // Read before the program starts: it may reach its password prompt at once.
    termios modes{};
    echoAtStart_ = ::tcgetattr(slave_, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
    child_ = ::fork();
    if (child_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      ::setenv("ZENTREL_SYSTEM_ROOT", world.RootDir().c_str(), 1);
      ::setenv("ZENTREL_MACHINE", world.MachineDir().c_str(), 1);
      ::setenv("ZENTREL_UI", "terminal", 1);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      const std::string program = world.ProgramPath();
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~TerminalRun() {
    if (child_ > 0 && !ended_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  bool Started() const { return child_ > 0; }
  pid_t Pid() const { return child_; }
  int Slave() const { return slave_; }
  bool EchoAtStart() const { return echoAtStart_; }
  const std::string& Output() const { return output_; }

  // Reads what the program prints until `text` has appeared (true) or the hang guard
  // ran out.
  bool WaitFor(const std::string& text, std::chrono::milliseconds guard = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (output_.find(text, seen_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd wait{master_, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) return false;
      output_.append(chunk, static_cast<size_t>(got));
    }
    seen_ = output_.find(text, seen_) + text.size();
    return true;
  }
  void Type(const std::string& line) { ::write(master_, line.data(), line.size()); }

  // Waits for the end (SIGKILL at the guard); the wait status.
  int Wait(std::chrono::milliseconds guard = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    int status = 0;
    while (::waitpid(child_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, &status, 0);
        break;
      }
      DrainOutput();
      std::this_thread::sleep_for(10ms);
    }
    ended_ = true;
    return status;
  }

 private:
  void DrainOutput() {
    pollfd wait{master_, POLLIN, 0};
    while (::poll(&wait, 1, 0) > 0) {
      char chunk[4096];
      const ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) break;
      output_.append(chunk, static_cast<size_t>(got));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
  bool echoAtStart_ = false;
  std::string output_;
  size_t seen_ = 0;
};

bool EchoOn(int fd) {
  termios modes{};
  return ::tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
}

class PasswordWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    ASSERT_TRUE(world_.Ready());
    ASSERT_TRUE(world_.MakeProgram());
    ASSERT_TRUE(world_.WriteSettings("[VERIFY_FUNCTION]\nVerifyPASSWORD=1\n"));
  }
  UpdateWorld world_{"corvane", {"--setup-password", kPassword}};
};

// --- The terminal's echo after a signal at the password prompt ---------------------------

class EchoAfterSignalTest : public PasswordWorld, public ::testing::WithParamInterface<int> {};

TEST_P(EchoAfterSignalTest, TheTerminalGetsItsEchoBack) {
  TerminalRun run(world_);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.EchoAtStart());
  ASSERT_TRUE(run.WaitFor(kPasswordPrompt)) << run.Output();
  // The prompt is printed before the echo goes off: wait until it is off.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (EchoOn(run.Slave()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(EchoOn(run.Slave())) << "the prompt did not turn the echo off";

  ASSERT_EQ(::kill(run.Pid(), GetParam()), 0);
  const int status = run.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam())
      << "the run did not end by its signal: status " << status;
  EXPECT_TRUE(EchoOn(run.Slave())) << "the terminal was left without echo";
  EXPECT_TRUE(world_.RomUnchanged());
}

INSTANTIATE_TEST_SUITE_P(Signals, EchoAfterSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// --- The password nowhere in the program's memory after the dialog ----------------------

// Every readable mapping of the process, as /proc/PID/maps lists it.
std::string ReadableMemory(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::ifstream mem("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
  std::string all;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, path;
    fields >> range >> permissions >> offset >> device >> inode;
    std::getline(fields, path);
    if (permissions.empty() || permissions[0] != 'r' || path.find("[vvar") != std::string::npos ||
        path.find("[vsyscall]") != std::string::npos) {
      continue;
    }
    const size_t dash = range.find('-');
    const uint64_t start = std::stoull(range.substr(0, dash), nullptr, 16);
    const uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
    // Ranges this large are a sanitizer's shadow or reservations, never the program's heap.
    if (end - start > (uint64_t{1} << 30)) continue;
    std::string bytes(end - start, '\0');
    mem.clear();
    mem.seekg(static_cast<std::streamoff>(start));
    mem.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(mem.gcount(), 0)));
    all += bytes;
    all += '\0';
  }
  return all;
}

TEST_F(PasswordWorld, TheTypedPasswordIsNowhereInMemoryAtTheNextQuestion) {
  TerminalRun run(world_);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitFor(kPasswordPrompt)) << run.Output();
  run.Type(std::string(kPassword) + "\n");
  // The right password opens the window; the run now waits at the update question.
  ASSERT_TRUE(run.WaitFor(kUpdateQuestion)) << run.Output();
  std::this_thread::sleep_for(100ms);

  const std::string memory = ReadableMemory(run.Pid());
  // The reader works: what the program holds on purpose is found.
  ASSERT_NE(memory.find(kUpdateQuestion), std::string::npos) << memory.size() << " bytes read";
  EXPECT_EQ(memory.find(kPassword), std::string::npos) << "the typed text is still in memory";
  const std::string keys(kPasswordKeys.begin(), kPasswordKeys.end());
  EXPECT_EQ(memory.find(keys), std::string::npos) << "the recorded scan codes are still in memory";

  run.Type("Cancel\n");
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << run.Output();
  EXPECT_FALSE(world_.Programmed());
}

// --- A signal while a question is open --------------------------------------------------

// Interrupted at the update question (the driver's service running, the flash sequence
// begun): the run ends its own way, with the service removed, the terminal as it was,
// and the record "cancelled", and then dies of the signal itself.
class SignalAtQuestionTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ResetRunState();
    ASSERT_TRUE(world_.Ready());
    ASSERT_TRUE(world_.MakeProgram());
  }
  UpdateWorld world_{"corvane"};
};

TEST_P(SignalAtQuestionTest, TheRunEndsCleanlyAndThenByItsSignal) {
  TerminalRun run(world_);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitFor(kUpdateQuestion)) << run.Output();
  // The service is up while the question waits.
  const std::string services = world_.RootDir() + "/services.ini";
  ASSERT_FALSE(platform::ParseServiceRecords(testing::ReadTextFile(services)).empty());

  ASSERT_EQ(::kill(run.Pid(), GetParam()), 0);
  const int status = run.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam())
      << "the run did not end by its signal: status " << status << "\n" << run.Output();
  EXPECT_TRUE(EchoOn(run.Slave())) << "the terminal was left without echo";
  EXPECT_TRUE(platform::ParseServiceRecords(testing::ReadTextFile(services)).empty())
      << "the driver's service was left behind:\n" << testing::ReadTextFile(services);
  EXPECT_FALSE(world_.ProgramRequested()) << world_.Events();
  EXPECT_TRUE(world_.RomUnchanged());
  const HistoryContents history = ParseHistory(testing::ReadTextFile(world_.RootDir() + "/history.jsonl"));
  ASSERT_EQ(history.records.size(), 1u) << run.Output();
  EXPECT_EQ(history.records[0].outcome, "cancelled");
  EXPECT_EQ(history.records[0].exitStatus, 128 + GetParam());
  // Its last words are still in the terminal.
  EXPECT_TRUE(run.WaitFor(std::string("ends by SIG") + sigabbrev_np(GetParam()) + ", as the run was asked to", 10s))
      << run.Output();

  // The next run starts afresh: nothing is left for it to put right.
  const testing::ProcessResult next = world_.RunSilent();
  EXPECT_EQ(next.exitStatus, 0) << Described(next);
  EXPECT_EQ(next.standardError, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtQuestionTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace zentrel::e2e
