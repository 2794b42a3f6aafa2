#include "driver/machine.h"

#include <cerrno>
#include <memory>
#include <new>

#include "driver/flash_chip.h"
#include "driver/layout_tags.h"
#include "platform/files/refused_file.h"

namespace zentrel::driver {

bool DescribeMachine(const std::string& folder, EmulatedMachine* machine, std::string* error) {
  machine->folder = folder;
  if (!machine->folder.empty() && machine->folder.back() != '/') machine->folder += '/';
  auto held = std::make_shared<platform::HeldFolder>();
  if (!held->Open(machine->folder, error)) return false;
  std::string text;
  switch (held->ReadFile(platform::kMachineIniName, &text, platform::kMachineIniLimit)) {
    case platform::ReadResult::Ok: machine->config = platform::ParseMachineConfig(text); break;
    case platform::ReadResult::Missing: machine->config = platform::MachineConfig(); break;
    case platform::ReadResult::Failed:
      *error = errno == EFBIG ? platform::DescribeRefusal({platform::MachineIniPath(machine->folder),
                                                           platform::RefusedKind::TooLarge, platform::kMachineIniLimit})
                              : platform::MachineIniPath(machine->folder) + " is not a regular file or cannot be read";
      return false;
  }
  machine->held = std::move(held);
  return true;
}

bool CompleteMachine(EmulatedMachine* machine, FlashChip& chip, std::string* note, std::string* error) {
  const uint64_t size = chip.Size();
  if (size == 0 || size % kRomBlockSize != 0 || size / kRomBlockSize > kMaxRomBlocks) {
    *error = "the ROM must hold 1 to 65 blocks of 64 KiB, not " + std::to_string(size) + " bytes";
    return false;
  }
  const uint64_t top = uint64_t{1} << 32;
  // Without a configured address the ROM ends exactly at 4 GiB: 0x80000 bytes start at 0xFFF80000.
  // The 64-bit type lets the end be compared with 4 GiB without wrapping.
  const uint64_t physical = machine->config.physicalAddress.value_or(static_cast<uint32_t>(top - size));
  if (physical + size > top) {
    *error = "the ROM at PHYSICAL_ADDRESS would reach past 4 GiB";
    return false;
  }
  machine->romSize = static_cast<uint32_t>(size);
  machine->physicalAddress = static_cast<uint32_t>(physical);
  // The lock registers of a firmware hub lie 4 MiB below its memory window.
  machine->lockBitBase =
      machine->config.lockBitBase.value_or(static_cast<uint32_t>(physical - 0x400000 + 2));
  machine->romType = machine->config.romType.empty() ? chip.Name() : machine->config.romType;

  note->clear();
  // When neither branch applies, an emulated part without configured flags, machine->flags keeps
  // the value it had, 0 by default.
  if (machine->config.flags) {
    machine->flags = *machine->config.flags;
  } else if (machine->config.flashBackend != "emulated") {
    // A real chip's layout is not known before its contents are seen.
    std::unique_ptr<uint8_t[]> contents(new (std::nothrow) uint8_t[size]);
    if (!contents) {
      *error = "no memory to read the chip";
      return false;
    }
    if (!chip.Read(0, static_cast<uint32_t>(size), contents.get(), error)) return false;
    const std::optional<uint8_t> flags = RecogniseLayout(contents.get(), size, note, error);
    if (!flags) return false;
    machine->flags = *flags;
  }
  return true;
}

}  // namespace zentrel::driver
