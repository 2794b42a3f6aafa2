#include "description_parity.h"

#include <algorithm>
#include <cstring>

#include "driver/fault_injection.h"
#include "driver/kernel/machine_description.h"
#include "platform/machine/machine_config.h"

namespace zentrel::kernel_testing {
namespace {

template <typename T>
bool SameOptional(const std::optional<T>& linux, bool has, T value) {
  return linux.has_value() == has && (!has || *linux == value);
}

}  // namespace

std::string DescriptionDifference(std::string_view ini) {
  const platform::MachineConfig config = platform::ParseMachineConfig(ini);
  kernel::MachineDescription description;
  kernel::ParseMachineDescription(ini.data(), static_cast<uint32_t>(ini.size()), &description);

  const bool streamOrLong = config.romFile.find(':') != std::string::npos || config.romFile.size() >= 256;
  if (description.romFile != (streamOrLong ? std::string("rom.bin") : config.romFile)) return "ROM";
  if (!SameOptional(config.physicalAddress, description.hasPhysicalAddress, description.physicalAddress))
    return "PHYSICAL_ADDRESS";
  if (!SameOptional(config.flags, description.hasFlags, description.flags)) return "FLAGS";
  if (description.romType != config.romType.substr(0, 26)) return "ROM_TYPE";
  if (description.fSegment != config.fSegment) return "F_SEGMENT";
  if (!SameOptional(config.lockBitBase, description.hasLockBitBase, description.lockBitBase)) return "LOCK_BIT_BASE";
  if (description.romInfoEbx != config.romInfoEbx) return "ROM_INFO_EBX";
  if (description.supported != config.supported) return "SUPPORTED";
  if (description.romInfo != config.romInfo) return "ROM_INFO";
  if (description.romInfoAh != config.romInfoAh) return "ROM_INFO_AH";
  if (description.zsbi != config.zsbi) return "ZSBI";
  if (description.brand != config.brand) return "BRAND";
  if (description.setupPasswordSet != config.setupPasswordSet ||
      description.hasSetupDigest != config.setupPasswordSha256.has_value() ||
      (description.hasSetupDigest &&
       std::memcmp(description.setupDigest.bytes, config.setupPasswordSha256->data(), 32) != 0))
    return "SETUP_PASSWORD_SHA256";
  if (description.programAh != config.programAh) return "PROGRAM_AH";
  if (description.emulatedBackend != (config.flashBackend == "emulated")) return "BACKEND";
  if (std::count(config.failRequest.begin(), config.failRequest.end(), ',') < 32) {
    const driver::FaultPlan faults = driver::FaultPlan::Parse(config.failRequest);
    for (const char* title : {"GetROMInfo_Pre", "GetROMInfo", "GetROMData", "Program Flash ROM", "Check Support Zentrel",
                              "SetChkSetupPasswd", "AskSetupPasswd", "ZSBICheck", "AskIsTavikModel", "GetChipData",
                              "Restore Flash ROM", "unknown"}) {
      if (description.FaultFor(title) != faults.ErrorFor(title).value_or(0)) return std::string("FAIL_REQUEST ") + title;
    }
  }
  if (description.serviceStartMs != config.serviceStartMs) return "SERVICE_START_MS";
  if (description.programMs != config.programMs) return "PROGRAM_MS";
  if (!SameOptional(config.corruptWrite, description.hasCorruptWrite, description.corruptWrite)) return "CORRUPT_WRITE";
  if (!SameOptional(config.corruptRestore, description.hasCorruptRestore, description.corruptRestore))
    return "CORRUPT_RESTORE";
  return {};
}

}  // namespace zentrel::kernel_testing
