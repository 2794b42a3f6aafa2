/*
 * Builds and tears down the file tree and the process-wide test state that service tests need. The
 * constructor resets old state before it fills the folders, and the destructor puts the overrides
 * back. Since that state is shared by the whole process, only one instance should live at a time.
 */
#include "platform/machine/run_machine.h"
#include "support/service_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "records/run_state.h"
#include "platform/device/service_manager.h"
#include "platform/host/sync_event.h"
#include "platform/host/user.h"

namespace zentrel::testing {

namespace fs = std::filesystem;

// folder_ is declared first, so it exists when the two variables are set and is removed only after
// they are restored.
ServiceWorld::ServiceWorld(std::string_view stem, std::string builtDriver)
    : folder_(stem),
      systemRoot_("ZENTREL_SYSTEM_ROOT", folder_ / "root"),
      machine_("ZENTREL_MACHINE", folder_ / "machine"),
      builtDriver_(std::move(builtDriver)) {
  ResetRunState();
  platform::ResetServiceManagerForTesting();
  fs::create_directories(folder_ / "root");
  fs::create_directories(folder_ / "machine");
  driver_ = CopyDriverInto("program");
  if (!WriteTextFile(folder_ / "machine/rom.bin", std::string(0x10000, '\xFF'))) {
    ADD_FAILURE() << "cannot write the machine's ROM";
  }
  WriteMachineIni("");
  platform::SetAdministratorForTesting(true);
}

ServiceWorld::~ServiceWorld() {
  // Counted before the reset below, so the figure is what the test itself left behind.
  EXPECT_EQ(platform::OpenServiceHandleCount(), 0u) << "a service handle was left open";
  platform::ResetServiceManagerForTesting();
  platform::SetTickClockForTesting(nullptr);
  platform::SetAdministratorForTesting(std::nullopt);
}

std::string ServiceWorld::CopyDriverInto(std::string_view folder) const {
  const std::string copy = folder_ / (std::string(folder) + "/flash.sys");
  fs::create_directories(folder_ / folder);
  std::error_code error;
  // copy_file without options refuses an existing target, so asking for the same folder twice, or
  // for "program", is reported as a failure.
  if (!fs::copy_file(builtDriver_, copy, error)) {
    ADD_FAILURE() << "cannot copy " << builtDriver_ << ": " << error.message();
  }
  return copy;
}

void ServiceWorld::WriteMachineIni(const std::string& faults) const {
  if (!WriteTextFile(folder_ / "machine/machine.ini", "[MACHINE]\r\nROM=rom.bin\r\n[FAULTS]\r\n" + faults)) {
    ADD_FAILURE() << "cannot write machine.ini";
  }
  // The run's machine is read once: the next look reads this one.
  platform::ForgetRunMachineForTesting();
}

}  // namespace zentrel::testing
