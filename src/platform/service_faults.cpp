#include "platform/service_faults.h"

#include <charconv>

#include "platform/machine_folder.h"
#include "platform/private_profile.h"

namespace zentrel::platform {

bool ParseFaultNumber(const std::string& text, uint32_t* value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    first += 2;
    base = 16;
  }
  uint32_t parsed = 0;
  const auto [end, ec] = std::from_chars(first, last, parsed, base);
  if (ec != std::errc() || end != last || first == last) return false;
  *value = parsed;
  return true;
}

ServiceFaults ReadServiceFaults(const std::string& binaryPath) {
  const size_t slash = binaryPath.rfind('/');
  const std::string driverDir = slash == std::string::npos ? std::string("./") : binaryPath.substr(0, slash + 1);
  const std::string machineIni = MachineFolder(driverDir) + "machine.ini";

  ServiceFaults faults;
  char buffer[32];
  GetPrivateProfileStringA("FAULTS", "SERVICE_START_MS", "0", buffer, sizeof buffer, machineIni);
  uint32_t number = 0;
  if (ParseFaultNumber(buffer, &number)) faults.startDelayMs = number;
  GetPrivateProfileStringA("FAULTS", "SERVICE_STOP_FAIL", "0", buffer, sizeof buffer, machineIni);
  if (ParseFaultNumber(buffer, &number)) faults.stopFails = number != 0;
  return faults;
}

}  // namespace zentrel::platform
