// The flash driver as a service for the length of one run: registers flash.sys as a
// kernel-driver service, starts it, proves that its device opens, and at the end stops
// and removes it again. Every operation opens the service control manager (and the
// service) itself and closes what it opened before it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/device/device_table.h"

namespace zentrel {

// The fixed values the run dispatch passes in.
inline constexpr const char* kDriverServiceName = "flash";
inline constexpr const char* kFlashDevicePath = "\\\\.\\flash";
inline constexpr const char* kDriverFileName = "flash.sys";

class CDriverService {
 public:
  // Waits between two status polls of a start or stop.
  using Sleeper = std::function<void(uint32_t milliseconds)>;

  CDriverService();
  virtual ~CDriverService();
  CDriverService(const CDriverService&) = delete;
  CDriverService& operator=(const CDriverService&) = delete;

  // Opens the driver's device for reading and keeps the handle in deviceHandle.
  bool OpenDevice(const std::string& devicePath);
  void CloseDevice();
  // The service is registered (its status is asked and the answer ignored).
  bool ServiceExists(const std::string& name);
  // Registers driverFile as a demand-start kernel-driver service; the file must exist.
  bool InstallService(const std::string& driverFile, const std::string& name);
  // Starts the service and polls until it runs, for at most kPollTimeoutMs.
  bool StartDriverService(const std::string& name);
  // Stops the service and polls until it has stopped, for at most kPollTimeoutMs.
  bool StopDriverService(const std::string& name);
  // Deletes the service; true once it could be opened, whatever the deletion answers.
  bool RemoveService(const std::string& name);
  // Installs (or reinstalls a stopped leftover), starts, and opens the device. Where the
  // device is the flash service's, it is only opened: the driver runs there.
  bool BringUpDriver(const std::string& devicePath, const std::string& name, const std::string& driverFile);
  // Stops and removes the service when it is registered. Always true.
  bool TearDownDriver(const std::string& devicePath, const std::string& name, const std::string& driverFile);

  // A start or stop is looked at kPollIntervalMs apart and given up after kPollTimeoutMs
  // of waiting (a multiple of the interval).
  static constexpr uint32_t kPollIntervalMs = 50;
  static constexpr uint32_t kPollTimeoutMs = 10000;

  // The most recent failure; replaced by each failing operation, never cleared.
  std::string lastError;
  // The device's owner refused this user (the flash service's authority said no); set
  // by each OpenDevice.
  bool deviceRefused = false;
  // This object's own device handle, independent of the request channel's.
  platform::Handle deviceHandle = platform::INVALID_HANDLE_VALUE;
  // The real sleep unless a test puts in its own.
  Sleeper sleeper;
};

}  // namespace zentrel
