#include "driver/in_process_driver.h"

#include "platform/device/device_table.h"

namespace zentrel::driver {

bool InProcessDriver::Start(const std::string& folder, std::string* error, DriverOptions options) {
  Stop();
  std::string reason;
  driver_ = StartEmulatedDriver(folder, memory_, std::move(options), &reason);
  if (!driver_) {
    if (error) *error = reason;
    return false;
  }
  const bool legacy = driver_->Machine().config.platform == platform::MachinePlatform::Windows9x;
  ntDevice_ = EmulatedDevice{driver_.get(), DeviceFlavour::Nt};
  legacyDevice_ = EmulatedDevice{driver_.get(), DeviceFlavour::Legacy};
  ntCreated_ = platform::CreateDevice(kNtDeviceName, EmulatedDeviceIoControl, &ntDevice_);
  legacyCreated_ = legacy && platform::CreateDevice(kLegacyDeviceName, EmulatedDeviceIoControl, &legacyDevice_);
  // The second device counts only for a 9x machine. Stop deletes just what the two flags say was
  // created, so a device another owner holds under the same name stays.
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
