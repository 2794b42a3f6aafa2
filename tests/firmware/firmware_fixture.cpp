#include "firmware_fixture.h"

#include <stdlib.h>

#include <fstream>

#include "records/run_state.h"
#include "firmware/request_channel.h"
#include "firmware/rom_readback.h"
#include "platform/win32api/platform_version.h"
#include "platform/host/power_status.h"
#include "platform/host/user.h"

namespace zentrel::firmware_testing {

void FirmwareTest::SetUp() {
  ResetRunState();
  CloseFlashDevice();
  FreeRomCopy();
  UseNt();
  // mkdtemp fills in the X characters in place, so pattern then holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "zentrel-firmware-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder = pattern;
  previousDirectory_ = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  if (const char* root = getenv("ZENTREL_SYSTEM_ROOT")) {
    hadRoot_ = true;
    previousRoot_ = root;
  }
  std::filesystem::create_directories(folder / "root");
  setenv("ZENTREL_SYSTEM_ROOT", (folder / "root").string().c_str(), 1);
}

void FirmwareTest::TearDown() {
  CloseFlashDevice();
  FreeRomCopy();
  platform::SetPlatformIdForTesting(std::nullopt);
  platform::SetPowerStatusForTesting(std::nullopt);
  platform::SetAdministratorForTesting(std::nullopt);
  // The process leaves the folder before it is deleted.
  std::filesystem::current_path(previousDirectory_);
  if (hadRoot_) {
    setenv("ZENTREL_SYSTEM_ROOT", previousRoot_.c_str(), 1);
  } else {
    unsetenv("ZENTREL_SYSTEM_ROOT");
  }
  // With an error code, a failed removal does not throw out of the teardown.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  ResetRunState();
}

void FirmwareTest::UseNt() { platform::SetPlatformIdForTesting(platform::VER_PLATFORM_WIN32_NT); }
void FirmwareTest::Use9x() { platform::SetPlatformIdForTesting(platform::VER_PLATFORM_WIN32_WINDOWS); }

std::string FirmwareTest::WriteFile(const std::string& name, const std::string& text) {
  const std::filesystem::path path = folder / name;
  // Binary mode keeps "\r\n" as given, and the temporary stream closes at the end of the
  // statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

void FirmwareTest::WriteCurrentSettings(const std::string& lines) {
  WriteFile("setting.ini", "[CONFIGURATION]\r\n" + lines);
}

}  // namespace zentrel::firmware_testing
