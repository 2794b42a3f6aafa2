// The emulated driver run inside the calling process, without loading flash.sys: its
// devices go straight into this process's device table and it resolves addresses in
// this process's registry. What tests of the firmware layer and of whole sequences use.
#pragma once

#include <memory>
#include <string>

#include "driver/emulated_driver.h"

namespace zentrel::driver {

class InProcessDriver {
 public:
  InProcessDriver() = default;
  ~InProcessDriver() { Stop(); }
  InProcessDriver(const InProcessDriver&) = delete;
  InProcessDriver& operator=(const InProcessDriver&) = delete;

  // Loads the machine in folder and creates "\\.\flash" (and "\\.\TBVXD.VXD" for a 9x
  // machine). False with a reason when the machine cannot be loaded or a device of that
  // name exists already.
  bool Start(const std::string& folder, std::string* error, DriverOptions options = {});
  // Deletes the devices (waiting for a call inside them) and the driver.
  void Stop();

  EmulatedDriver* Driver() const { return driver_.get(); }

 private:
  ProcessDriverMemory memory_;
  std::unique_ptr<EmulatedDriver> driver_;
  EmulatedDevice ntDevice_;
  EmulatedDevice legacyDevice_;
  bool ntCreated_ = false;
  bool legacyCreated_ = false;
};

}  // namespace zentrel::driver
