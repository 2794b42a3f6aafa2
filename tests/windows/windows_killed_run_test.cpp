// A run of the real updater killed (TerminateProcess, as the task manager ends one)
// once it is about to program through its kernel driver: the service stays registered
// in the driver host, and the next run stops and replaces it, updates the machine and
// leaves no service behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/profile/private_profile.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"
#include "update_world.h"

#include <windows.h>

namespace zentrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool ServiceRegistered() {
  SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return false;
  SC_HANDLE service = ::OpenServiceA(manager, "flash", SERVICE_QUERY_STATUS);
  if (service) ::CloseServiceHandle(service);
  ::CloseServiceHandle(manager);
  return service != nullptr;
}

// The run's intent and its backup's digest are on the disk: the programming request is
// next.
bool AboutToProgram(const e2e::UpdateWorld& world) {
  if (testing::ReadTextFile(world.RootDir() + "/history.jsonl").find("\"entry\":\"intent\"") == std::string::npos)
    return false;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(world.RootDir() + "/backups", error)) {
    if (entry.path().extension() == ".sha256") return true;
  }
  return false;
}

// The updater started with the world's environment; its standard streams go nowhere.
PROCESS_INFORMATION StartUpdater(const e2e::UpdateWorld& world) {
  testing::ScopedEnvironment root{"ZENTREL_SYSTEM_ROOT", world.RootDir()};
  testing::ScopedEnvironment machine{"ZENTREL_MACHINE", world.MachineDir()};
  testing::ScopedEnvironment ui{"ZENTREL_UI", "terminal"};
  std::string command = "\"" + world.ProgramPath() + "\" /SILENT";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
    process.hProcess = nullptr;
  }
  return process;
}

TEST(KilledRunTest, TheNextRunReplacesTheServiceOfARunKilledAboutToProgram) {
  e2e::UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  // No release-date check: the next run programs the image even where the killed run's
  // driver went on to write it.
  ASSERT_TRUE(world.MakeProgram(e2e::OptionString({e2e::option::kKeepDmi, e2e::option::kKeepBootBlock})));
  const std::string machineIni = world.MachineDir() + "/machine.ini";
  ASSERT_TRUE(platform::WritePrivateProfileStringA("FAULTS", "PROGRAM_MS", "3000", machineIni));

  PROCESS_INFORMATION killed = StartUpdater(world);
  ASSERT_NE(killed.hProcess, nullptr) << ::GetLastError();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!AboutToProgram(world) && std::chrono::steady_clock::now() < deadline &&
         ::WaitForSingleObject(killed.hProcess, 0) == WAIT_TIMEOUT) {
    std::this_thread::sleep_for(2ms);
  }
  const bool reached = AboutToProgram(world);
  EXPECT_TRUE(::TerminateProcess(killed.hProcess, 99));
  ::WaitForSingleObject(killed.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(killed.hProcess, &status);
  ::CloseHandle(killed.hProcess);
  ::CloseHandle(killed.hThread);
  ASSERT_TRUE(reached) << "the run never came to programming; " << world.Events();
  EXPECT_EQ(status, 99u) << "killed, not ended on its own";
  EXPECT_TRUE(ServiceRegistered()) << "a killed run leaves its service";

  ASSERT_TRUE(platform::WritePrivateProfileStringA("FAULTS", "PROGRAM_MS", "0", machineIni));
  const testing::ProcessResult next = world.RunSilent();
  EXPECT_EQ(next.exitStatus, 0) << e2e::Described(next);
  EXPECT_TRUE(world.Programmed()) << world.Events();
  EXPECT_FALSE(ServiceRegistered()) << "the next run removed the service";
}

}  // namespace
}  // namespace zentrel
