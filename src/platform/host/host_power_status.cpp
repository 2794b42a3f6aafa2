#include "platform/host/power_status.h"

#include <dirent.h>

#include <algorithm>
#include <vector>

#include "platform/files/atomic_file.h"

namespace zentrel::platform {
namespace {

constexpr const char* kHostPowerSupplies = "/sys/class/power_supply";

// One attribute of a supply, without its line end; empty when it cannot be read.
std::string Attribute(const std::string& supply, const char* name) {
  std::string text;
  if (ReadWholeFile(supply + "/" + name, &text, 4096) != ReadResult::Ok) return {};
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

std::optional<int> Number(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

uint8_t BatteryFlagOf(int percent, bool charging) {
  uint8_t flag = 0;
  if (percent < 5) {
    flag = 4;
  } else if (percent < 33) {
    flag = 2;
  } else if (percent > 66) {
    flag = 1;
  }
  return static_cast<uint8_t>(flag | (charging ? 8 : 0));
}

}  // namespace

bool ReadHostPowerStatus(const std::string& powerSupplyFolder, SystemPowerStatus* status) {
  DIR* folder = ::opendir(powerSupplyFolder.c_str());
  if (folder == nullptr) return false;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  std::sort(names.begin(), names.end());

  bool lineSupplySeen = false;
  bool online = false;
  std::optional<std::string> battery;
  for (const std::string& name : names) {
    const std::string supply = powerSupplyFolder + "/" + name;
    const std::string type = Attribute(supply, "type");
    if (type == "Mains" || type == "USB") {
      lineSupplySeen = true;
      online = online || Attribute(supply, "online") == "1";
    } else if (type == "Battery" && !battery && Attribute(supply, "present") != "0") {
      battery = supply;
    }
  }

  SystemPowerStatus result;
  if (!battery) {
    // A desktop: on line, no system battery.
    result.ACLineStatus = lineSupplySeen && !online ? 0 : 1;
    result.BatteryFlag = 128;
    result.BatteryLifePercent = 255;
  } else {
    const std::string state = Attribute(*battery, "status");
    if (lineSupplySeen) {
      result.ACLineStatus = online ? 1 : 0;
    } else {
      result.ACLineStatus = state == "Discharging" ? 0 : (state.empty() || state == "Unknown" ? 255 : 1);
    }
    if (const std::optional<int> capacity = Number(Attribute(*battery, "capacity"))) {
      const int percent = std::min(*capacity, 100);
      result.BatteryLifePercent = static_cast<uint8_t>(percent);
      result.BatteryFlag = BatteryFlagOf(percent, state == "Charging");
    }
  }
  *status = result;
  return true;
}

bool ReadSystemPowerStatus(SystemPowerStatus* status) { return ReadHostPowerStatus(kHostPowerSupplies, status); }

}  // namespace zentrel::platform
