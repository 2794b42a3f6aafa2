#include "driver/in_process_driver.h"

#include "platform/device_table.h"

namespace zentrel::driver {

bool InProcessDriver::Start(const std::string& folder, std::string* error, DriverOptions options) {
  Stop();
  std::string reason;
  EmulatedMachine machine;
  if (!LoadEmulatedMachine(folder, &machine, &reason)) {
    if (error) *error = reason;
    return false;
  }
  const bool legacy = machine.config.platform == platform::MachinePlatform::Windows9x;
  driver_ = std::make_unique<EmulatedDriver>(std::move(machine), memory_, std::move(options));
  ntDevice_ = EmulatedDevice{driver_.get(), DeviceFlavour::Nt};
  legacyDevice_ = EmulatedDevice{driver_.get(), DeviceFlavour::Legacy};
  ntCreated_ = platform::CreateDevice(kNtDeviceName, EmulatedDeviceIoControl, &ntDevice_);
  legacyCreated_ = legacy && platform::CreateDevice(kLegacyDeviceName, EmulatedDeviceIoControl, &legacyDevice_);
  if (!ntCreated_ || (legacy && !legacyCreated_)) {
    if (error) *error = "a device of the emulated driver exists already";
    Stop();
    return false;
  }
  return true;
}

void InProcessDriver::Stop() {
  if (ntCreated_) platform::DeleteDevice(kNtDeviceName);
  if (legacyCreated_) platform::DeleteDevice(kLegacyDeviceName);
  ntCreated_ = legacyCreated_ = false;
  driver_.reset();
}

}  // namespace zentrel::driver
