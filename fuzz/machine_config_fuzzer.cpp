// The machine.ini reader over any text, with the fault list it names.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/fault_injection.h"
#include "platform/machine/machine_config.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::MachineConfig config = platform::ParseMachineConfig(text);
  // The ROM file stays inside the machine folder.
  FUZZ_CHECK(!config.romFile.empty() && config.romFile != "." && config.romFile != "..");
  FUZZ_CHECK(config.romFile.find('/') == std::string::npos);
  const driver::FaultPlan faults = driver::FaultPlan::Parse(config.failRequest);
  for (const char* title : {"GetROMInfo_Pre", "GetROMInfo", "GetROMData", "Program Flash ROM",
                            "Check Support Zentrel", "SetChkSetupPasswd", "AskSetupPasswd", "ZSBICheck",
                            "AskIsTavikModel"}) {
    if (const auto error = faults.ErrorFor(title)) FUZZ_CHECK(*error != 0);
  }
  // A number: decimal or 0x-hexadecimal of at most 32 bits; it reads back as written.
  if (const auto number = platform::ParseMachineNumber(text.substr(0, 24))) {
    FUZZ_CHECK(platform::ParseMachineNumber(std::to_string(*number)) == number);
  }
  return 0;
}
