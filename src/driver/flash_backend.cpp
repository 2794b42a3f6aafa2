#include "driver/flash_backend.h"

#ifdef ZENTREL_WITH_FLASHROM
#include "driver/flashrom_chip.h"
#endif

namespace zentrel::driver {
namespace {

template <typename Chip>
std::unique_ptr<FlashChip> WithFaults(std::unique_ptr<Chip> chip, const platform::MachineConfig& config) {
  if (chip) {
    chip->CorruptWrittenByteAt(WriteKind::Update, config.corruptWrite);
    chip->CorruptWrittenByteAt(WriteKind::Restore, config.corruptRestore);
  }
  return chip;
}

}  // namespace

bool FlashromBuiltIn() {
#ifdef ZENTREL_WITH_FLASHROM
  return true;
#else
  return false;
#endif
}

std::unique_ptr<FlashChip> OpenFlashChip(const EmulatedMachine& machine, BackendOptions options, std::string* error) {
  const platform::MachineConfig& config = machine.config;
  if (config.flashBackend == "emulated") {
    if (!machine.held) {
      *error = "an emulated ROM needs a machine folder";
      return nullptr;
    }
    std::unique_ptr<EmulatedChip> chip =
        EmulatedChip::Open(machine.held, machine.config.romFile, std::move(options.writeFile), error);
    return WithFaults(std::move(chip), config);
  }
  if (config.flashBackend == "flashrom") {
#ifdef ZENTREL_WITH_FLASHROM
    if (config.programmer.empty()) {
      *error = "BACKEND=flashrom needs a PROGRAMMER";
      return nullptr;
    }
    FlashromSettings settings;
    settings.programmer = config.programmer;
    settings.chip = config.chip;
    settings.region = config.region;
    settings.size = config.flashSize;
    settings.machineFolder = machine.folder;
    settings.heldFolder = machine.held;
    return WithFaults(FlashromChip::Open(settings, std::move(options.log), std::move(options.sessions), error), config);
#else
    *error = "this build has no flashrom back end (libflashrom was not found)";
    return nullptr;
#endif
  }
  *error = "BACKEND is emulated or flashrom, not \"" + config.flashBackend + "\"";
  return nullptr;
}

}  // namespace zentrel::driver
