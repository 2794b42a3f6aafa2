#include "driver/machine.h"

#include "platform/atomic_file.h"

namespace zentrel::driver {
namespace {

// The whole file, refusing one larger than the largest ROM so that a wrong file name
// never pulls a huge file into memory.
bool ReadRomFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::string text;
  switch (platform::ReadWholeFile(path, &text, size_t{kMaxRomBlocks} * kRomBlockSize)) {
    case platform::ReadResult::Ok:
      bytes->assign(text.begin(), text.end());
      return true;
    case platform::ReadResult::Missing:
      *error = "the ROM file " + path + " does not exist";
      return false;
    case platform::ReadResult::Failed:
      break;
  }
  *error = "the ROM file " + path + " cannot be read or is larger than 65 blocks of 64 KiB";
  return false;
}

}  // namespace

bool CompleteMachine(EmulatedMachine* machine, std::string* error) {
  const uint64_t size = machine->rom.size();
  if (size == 0 || size % kRomBlockSize != 0 || size / kRomBlockSize > kMaxRomBlocks) {
    *error = "the ROM must hold 1 to 65 blocks of 64 KiB, not " + std::to_string(size) + " bytes";
    return false;
  }
  const uint64_t top = uint64_t{1} << 32;
  const uint64_t physical = machine->config.physicalAddress.value_or(static_cast<uint32_t>(top - size));
  if (physical + size > top) {
    *error = "the ROM at PHYSICAL_ADDRESS would reach past 4 GiB";
    return false;
  }
  machine->physicalAddress = static_cast<uint32_t>(physical);
  // The lock registers of a firmware hub lie 4 MiB below its memory window.
  machine->lockBitBase =
      machine->config.lockBitBase.value_or(static_cast<uint32_t>(physical - 0x400000 + 2));
  return true;
}

bool LoadEmulatedMachine(const std::string& folder, EmulatedMachine* machine, std::string* error) {
  EmulatedMachine loaded;
  loaded.folder = folder;
  if (!loaded.folder.empty() && loaded.folder.back() != '/') loaded.folder += '/';
  platform::ReadResult iniRead = platform::ReadResult::Ok;
  platform::LoadMachineConfig(loaded.folder, &loaded.config, &iniRead);
  if (iniRead == platform::ReadResult::Failed) {
    *error = platform::MachineIniPath(loaded.folder) + " is not a regular file or cannot be read";
    return false;
  }
  if (!ReadRomFile(loaded.RomPath(), &loaded.rom, error)) return false;
  if (!CompleteMachine(&loaded, error)) {
    *error = loaded.RomPath() + ": " + *error;
    return false;
  }
  *machine = std::move(loaded);
  return true;
}

}  // namespace zentrel::driver
