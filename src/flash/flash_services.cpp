/*
 * Holds the service table the flash sequence calls through, as one atomic pointer that starts at
 * the firmware's functions and can be swapped.
 */
#include "flash/flash_services.h"

#include <atomic>

#include "firmware/firmware_queries.h"
#include "firmware/power_restart.h"
#include "firmware/program_request.h"
#include "firmware/request_channel.h"
#include "firmware/rom_info.h"

namespace zentrel {
namespace {

// Filled by position: several entries share a signature, so two swapped ones would still compile.
constexpr FlashServices kFirmwareServices{
    &OpenFlashDevice, &CloseFlashDevice, &ZSBICheck,    &ProgramFlashROM,
    &CheckPowerSupply, &RebootSystem,    &ShutdownSystem, &GetROMData,
};

std::atomic<const FlashServices*> installed{&kFirmwareServices};

}  // namespace

const FlashServices& ActiveFlashServices() { return *installed.load(std::memory_order_acquire); }

const FlashServices* SetFlashServicesForTesting(const FlashServices* services) {
  const FlashServices* previous =
      installed.exchange(services ? services : &kFirmwareServices, std::memory_order_acq_rel);
  // The built-in table is returned as null, so handing the result back to this function restores
  // it.
  return previous == &kFirmwareServices ? nullptr : previous;
}

}  // namespace zentrel
