// What the tests of the service manager and of the driver service stand on: a fresh
// system root, a program folder holding a copy of the built driver module, and an
// emulated machine of one erased 64 KiB block (the least the driver can emulate), with
// the test as administrator. Its end checks that no service handle was left open and
// undoes all of it: the services, the test clock, the administrator and the folders.
#pragma once

#include <string>
#include <string_view>

#include "support/process_runner.h"
#include "support/temp_folder.h"

namespace zentrel::testing {

class ServiceWorld {
 public:
  // builtDriver defaults to the build's module, found where the calling test was built.
  explicit ServiceWorld(std::string_view stem, std::string builtDriver = BinDir() + "flash.sys");
  ~ServiceWorld();
  ServiceWorld(const ServiceWorld&) = delete;
  ServiceWorld& operator=(const ServiceWorld&) = delete;

  // A path inside the world's folder: "root", "program" and "machine" are there.
  std::string operator/(std::string_view name) const { return folder_ / name; }
  // The driver module in the program folder.
  const std::string& driver() const { return driver_; }
  // Copies the built module into a further folder of the world (made when missing).
  std::string CopyDriverInto(std::string_view folder) const;
  // machine.ini of the emulated machine with its ROM and the given [FAULTS] lines.
  void WriteMachineIni(const std::string& faults) const;

 private:
  TempFolder folder_;
  ScopedEnvironment systemRoot_;
  ScopedEnvironment machine_;
  std::string builtDriver_;
  std::string driver_;
};

}  // namespace zentrel::testing
