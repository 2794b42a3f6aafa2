#include "firmware/power_restart.h"

#include <cstdint>

#include "firmware/request_channel.h"
#include "platform/win32api/exit_windows.h"
#include "platform/host/power_status.h"

namespace zentrel {
namespace {

constexpr uint8_t kOnLine = 1;
constexpr uint8_t kUnknownPercent = 255;
// Inclusive limit: 20 passes, 19 fails.
constexpr uint8_t kLowestPercent = 20;
// The flag is compared as a whole value: 12 (critical and charging) is neither.
constexpr uint8_t kNoSystemBattery = 128;
constexpr uint8_t kCritical = 4;

bool EndSession(uint32_t legacyFlags, uint32_t ntFlags) {
  if (!IsNtFamily()) {
    platform::ExitWindowsEx(legacyFlags, 0);
    return true;  // the 9x family gives no useful answer
  }
  // NT rejects the exit call without this privilege, so it must come first.
  if (!platform::EnableShutdownPrivilege()) return false;
  return platform::ExitWindowsEx(ntFlags, 0);
}

}  // namespace

bool CheckPowerSupply() {
  platform::SystemPowerStatus power;
  if (!platform::GetSystemPowerStatus(&power)) return false;
  if (power.ACLineStatus != kOnLine) return false;
  // Unknown is 255 and would pass the minimum test below, so it is refused separately.
  if (power.BatteryLifePercent == kUnknownPercent) return false;
  if (power.BatteryLifePercent < kLowestPercent) return false;
  if (power.BatteryFlag == kNoSystemBattery) return false;
  if (power.BatteryFlag == kCritical) return false;
  return true;
}

bool RebootSystem() {
  // Only the NT flags carry force, which keeps running programs from holding up the restart.
  return EndSession(platform::EWX_REBOOT, platform::EWX_REBOOT | platform::EWX_FORCE);
}

bool ShutdownSystem() {
  return EndSession(platform::EWX_SHUTDOWN, platform::EWX_SHUTDOWN | platform::EWX_FORCE);
}

}  // namespace zentrel
