// The start-up of the real program, run as a separate process with a system root of
// its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/win32api/named_mutex.h"
#include "platform/win32api/registry_store.h"
#include "records/run_state.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"

namespace zentrel {
namespace {

using zentrel::testing::BinDir;
using zentrel::testing::FileExists;
using zentrel::testing::ProcessOptions;
using zentrel::testing::ProcessResult;
using zentrel::testing::ReadTextFile;
using zentrel::testing::RunProcess;
using zentrel::testing::ScopedSystemRoot;
using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

constexpr char kBusyText[] = "Zentrel have been running !";
constexpr char kBootKey[] = "Software\\Corvane\\zentrel";

class StartupProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }

  // Runs the program with this test's system root, without a display, with no input.
  ProcessResult Run(std::vector<std::string> arguments, const std::string& program = BinDir() + "zentrel") {
    ProcessOptions options;
    options.arguments = std::move(arguments);
    options.environment["ZENTREL_SYSTEM_ROOT"] = root_.path();
    options.environment["ZENTREL_UI"] = "terminal";
    options.removeEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "ZENTREL_DEBUG"};
    options.timeout = std::chrono::seconds(60);
    ProcessResult result = RunProcess(program, options);
    EXPECT_TRUE(result.started) << result.error;
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    return result;
  }

  // What the run showed, less the last line every failed run ends with on standard
  // error ("zentrel: ends with status 128: ...").
  static std::string Shown(const ProcessResult& result) {
    std::string error = result.standardError;
    const std::string endLine = EndLine(result);
    if (!endLine.empty()) error.erase(error.size() - endLine.size());
    return result.standardOutput + error;
  }
  static std::string EndLine(const ProcessResult& result) {
    const std::string& error = result.standardError;
    const size_t start = error.rfind('\n', error.size() >= 2 ? error.size() - 2 : 0);
    const std::string last = error.substr(start == std::string::npos ? 0 : start + 1);
    return last.rfind("zentrel: ends with status ", 0) == 0 ? last : std::string();
  }

  std::optional<uint32_t> BootCounter() {
    uint32_t left = 0;
    if (!platform::RegGetDword(platform::HKEY_CURRENT_USER, kBootKey, "Boot", &left)) return std::nullopt;
    return left;
  }

  ScopedSystemRoot root_;
};

TEST_F(StartupProcessTest, HelpAloneEndsWith128AndShowsNothing) {
  const ProcessResult result = Run({"/?"});
  EXPECT_EQ(result.exitStatus, 128);
  EXPECT_EQ(result.standardOutput, "");
  // Only the line that names why the status is not 0.
  EXPECT_EQ(result.standardError, "zentrel: ends with status 128: the usage was asked for\n");
}

TEST_F(StartupProcessTest, ASecondInstanceEndsWith128) {
  platform::NamedMutex running;  // this test plays the first instance
  ASSERT_TRUE(running.Create("Zentrel"));
  ASSERT_TRUE(running.TryLock());
  ASSERT_TRUE(FileExists(root_ / "Zentrel.lock"));
  struct Case {
    std::vector<std::string> arguments;
    bool boxShown;
  };
  const std::vector<Case> cases = {
      {{}, true},
      {{"/KDMI"}, true},
      {{"/?"}, true},  // the busy message, not the help ending
      {{"/SILENT"}, false},
      {{"/REMOT2"}, false},
      {{"/silent", "/?"}, false},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Run(c.arguments);
    const std::string what = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(result.exitStatus, 128) << what;
    EXPECT_EQ(Shown(result).find(kBusyText) != std::string::npos, c.boxShown) << what << ": " << Shown(result);
    // With a box or without, the run's last line says why.
    EXPECT_EQ(EndLine(result), "zentrel: ends with status 128: Zentrel have been running ! (another instance of Zentrel is running)\n") << what;
  }
}

TEST_F(StartupProcessTest, BootCounterLetsThreeRunsThrough) {
  ASSERT_TRUE(platform::RegSetDword(platform::HKEY_CURRENT_USER, kBootKey, "Boot", 3));
  for (uint32_t expected : {2u, 1u, 0u}) {
    const ProcessResult result = Run({"/GO"});
    EXPECT_EQ(BootCounter(), expected);
    EXPECT_EQ(Shown(result).find(kBusyText), std::string::npos) << Shown(result);
    // The store stays a registry export after every write.
    const std::string text = ReadTextFile(root_ / "registry.reg");
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n\r\n", 0), 0u) << text;
    char line[64];
    std::snprintf(line, sizeof line, "\"Boot\"=dword:%08x\r\n", expected);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Corvane\\zentrel]\r\n" + std::string(line)),
              std::string::npos)
        << text;
    EXPECT_EQ(platform::FormatRegistry(platform::ParseRegistry(text)), text);
  }

  // The fourth ends at once, before the lock: even a held lock does not stop it.
  std::filesystem::remove(root_ / "Zentrel.lock");
  {
    const ProcessResult result = Run({"/GO"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(Shown(result), "");
    EXPECT_FALSE(FileExists(root_ / "Zentrel.lock")) << "the lock was taken";
  }
  platform::NamedMutex running;
  ASSERT_TRUE(running.Create("Zentrel") && running.TryLock());
  const ProcessResult result = Run({"/go", "/SILENT"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(Shown(result), "");
  EXPECT_EQ(BootCounter(), 0u);
}

// 128 would tell a script "another instance runs": a lock that cannot be made is a
// file of the system root that cannot be used.
TEST_F(StartupProcessTest, ALockFileThatCannotBeMadeEndsWith131) {
  ASSERT_TRUE(std::filesystem::create_directory(root_ / "Zentrel.lock"));
  const ProcessResult result = Run({"/SILENT"});
  EXPECT_EQ(result.exitStatus, 131);
  EXPECT_NE(result.standardError.find("Zentrel.lock"), std::string::npos) << result.standardError;
}

// A copy of the program in a folder of its own name reads the setting.ini beside it,
// whatever that file holds.
TEST_F(StartupProcessTest, AnySettingsFileBesideTheProgramIsSurvived) {
  TempFolder folder("zentrel-e2e");
  const std::string programDir = folder / "zentrel";
  std::filesystem::create_directory(programDir);
  const std::string program = programDir + "/zentrel";
  std::filesystem::copy_file(BinDir() + "zentrel", program);
  ::chmod(program.c_str(), 0755);

  std::mt19937 random(42);
  std::string binary(8192, '\0');
  for (char& c : binary) c = static_cast<char>(random());
  const std::vector<std::pair<const char*, std::string>> files = {
      {"Windows style", "; settings\r\n[KEEP_DATA]\r\nKeepDmiData = 0\r\n\r\n[FUNCTION]\r\nREBOOT=\"1\"\r\n"},
      {"binary", binary},
      {"NUL bytes", std::string(4096, '\0')},
      {"100 kB lines", "[KEEP_DATA]\n" + std::string(100000, 'K') + "\n" + std::string(100000, '=') + "\n"},
      {"byte-order mark", "\xEF\xBB\xBF[CONFIGURATION]\nENABLE_INI_MODEL_ID=1\n"},
      {"no final line end", "[INTERNET_FUNCTION]\nPOLLINGTIME=99999999999999999999"},
  };
  for (const auto& [name, bytes] : files) {
    ASSERT_TRUE(WriteTextFile(programDir + "/setting.ini", bytes));
    const ProcessResult result = Run({"/?"}, program);
    EXPECT_EQ(result.exitStatus, 128) << name;
    EXPECT_EQ(Shown(result), "") << name;
  }
}

}  // namespace
}  // namespace zentrel
