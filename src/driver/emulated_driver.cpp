#include "driver/emulated_driver.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "driver/driver_events.h"
#include "driver/flash_backend.h"
#include "driver/register_records.h"
#include "platform/win32api/debug_output.h"
#include "platform/device/device_table.h"
#include "platform/machine/machine_events.h"

namespace zentrel::driver {
namespace {

FlashProgrammer::Sleeper SleeperOf(const DriverOptions& options) {
  if (options.sleep) return options.sleep;
  return [](uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); };
}

// The part stands in for a chip that was never found: nothing to read or program.
std::unique_ptr<FlashChip> NoChip() { return std::make_unique<EmulatedChip>(std::vector<uint8_t>()); }

bool IsNtCode(uint32_t code) {
  return code == IOCTL_FLASH_FIRMWARE_CALL || code == IOCTL_FLASH_READ_ROM || code == IOCTL_FLASH_PROGRAM_ROM ||
         code == IOCTL_FLASH_CHECK_SUPPORT || code == IOCTL_FLASH_READ_CHIP || code == IOCTL_FLASH_RESTORE_ROM;
}

}  // namespace

EmulatedDriver::EmulatedDriver(EmulatedMachine machine, std::unique_ptr<FlashChip> chip, DriverMemory& memory,
                               DriverOptions options)
    : machine_(std::move(machine)),
      memory_(memory),
      options_(std::move(options)),
      chip_(chip ? std::move(chip) : NoChip()),
      firmware_(machine_, memory_),
      programmer_(machine_, *chip_, memory_, served_, SleeperOf(options_)),
      faults_(FaultPlan::Parse(machine_.config.failRequest)) {
  if (chip_->Size() != machine_.romSize) machine_.romSize = 0;
}

EmulatedDriver::~EmulatedDriver() {
  // Withdrawn here because the buffers are freed right after this body, when the members are
  // destroyed. The memory object must therefore outlive the driver.
  if (lentRomAddress_ != 0) memory_.Withdraw(lentRom_.get());
  if (lentFSegmentAddress_ != 0) memory_.Withdraw(lentFSegment_.get());
}

std::vector<uint8_t> EmulatedDriver::RomBytes() const {
  // Takes the same lock as HandleIoControl, so the copy cannot be made while a request is being
  // served.
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> bytes(machine_.romSize);
  std::string error;
  if (!chip_->Read(0, machine_.romSize, bytes.data(), &error)) bytes.clear();
  return bytes;
}

// Works with an offset in 64 bits because a ROM window may end exactly at 4 GiB. With a base of
// 0xFFF00000 and a size of 0x100000, the address 0xFFFF0000 has offset 0xF0000, so a length of
// 0x10000 just fits, whereas its 32-bit end address would wrap to 0.
bool EmulatedDriver::InRom(uint32_t physical, uint32_t length) const {
  if (physical < machine_.physicalAddress) return false;
  const uint64_t offset = uint64_t{physical} - machine_.physicalAddress;
  return offset <= machine_.romSize && length <= machine_.romSize - offset;
}

uint32_t EmulatedDriver::RecordSize(DeviceFlavour flavour, uint32_t code) {
  // Zero means that this device does not know the code, which includes codes of the other family;
  // HandleIoControl turns it into ERROR_INVALID_FUNCTION.
  if (flavour == DeviceFlavour::Nt) return IsNtCode(code) ? sizeof(DriverRequest) : 0;
  switch (code) {
    case IOCTL_VXD_FIRMWARE_CALL: return sizeof(LegacyRegisters);
    case IOCTL_VXD_MAP_PHYSICAL: return sizeof(LegacyMapRequest);
    case IOCTL_VXD_PROGRAM_ROM: return sizeof(LegacyProgramRequest);
    default: return 0;
  }
}

const char* EmulatedDriver::TitleOf(uint32_t code, const uint8_t* in) const {
  switch (code) {
    case IOCTL_FLASH_FIRMWARE_CALL: {
      const auto request = DecodeRecord<DriverRequest>(in);
      if (IsFSegmentQuery(request)) return "GetROMInfo_Pre";
      return FirmwareCallTitle(RegistersOf(request));
    }
    case IOCTL_VXD_FIRMWARE_CALL: return FirmwareCallTitle(RegistersOf(DecodeRecord<LegacyRegisters>(in)));
    case IOCTL_FLASH_READ_ROM: return "GetROMData";
    case IOCTL_FLASH_PROGRAM_ROM:
    case IOCTL_VXD_PROGRAM_ROM: return "Program Flash ROM";
    case IOCTL_FLASH_CHECK_SUPPORT: return "Check Support Zentrel";
    case IOCTL_FLASH_READ_CHIP: return "GetChipData";
    case IOCTL_FLASH_RESTORE_ROM: return "Restore Flash ROM";
    case IOCTL_VXD_MAP_PHYSICAL: {
      const auto request = DecodeRecord<LegacyMapRequest>(in);
      return MapTitle(request.PhysAddress, request.Length);
    }
    default: return "unknown";
  }
}

// A 9x mapping of the low F segment is the query that precedes GetROMInfo; every other
// mapping reads the ROM.
const char* EmulatedDriver::MapTitle(uint32_t physical, uint32_t length) const {
  // The end is exclusive and summed in 64 bits: 0xF8000 with length 0x8000 reaches 0x100000 and
  // still counts, one byte more does not. A range that also lies in the ROM's window is taken as a
  // ROM read.
  const bool fSegment =
      physical >= kFSegmentPhysical && uint64_t{physical} + length <= uint64_t{kFSegmentPhysical} + kFSegmentSize;
  return fSegment && !InRom(physical, length) ? "GetROMInfo_Pre" : "GetROMData";
}

bool EmulatedDriver::HandleIoControl(DeviceFlavour flavour, uint32_t code, const void* in, uint32_t inSize,
                                     void* out, uint32_t outSize, uint32_t* bytesReturned, uint32_t* error) {
  std::lock_guard lock(mutex_);
  uint32_t ignoredError = 0;
  // A local takes the place of a missing error pointer, so the code below can write through it
  // without further tests.
  if (error == nullptr) error = &ignoredError;
  if (bytesReturned) *bytesReturned = 0;

  const uint32_t size = RecordSize(flavour, code);
  if (size == 0) {
    *error = platform::ERROR_INVALID_FUNCTION;
    Record(InvalidRequestLine(code, inSize, outSize, *error));
    return false;
  }
  // Both sizes must match exactly, which is what allows the copies of size bytes below to go
  // unchecked.
  if (in == nullptr || out == nullptr || inSize != size || outSize != size) {
    *error = platform::ERROR_INVALID_PARAMETER;
    Record(InvalidRequestLine(code, inSize, outSize, *error));
    return false;
  }
  // Decoded into a local record first: in and out may be the same buffer.
  uint8_t request[sizeof(DriverRequest)];
  // Both local buffers are as large as DriverRequest, so no record size that RecordSize returns
  // may exceed it.
  std::memcpy(request, in, size);
  const char* title = TitleOf(code, request);
  // Decided before a handler runs, so an injected failure changes neither the flash nor the
  // caller's memory.
  if (const std::optional<uint32_t> fault = faults_.ErrorFor(title)) {
    *error = *fault;
    Record(FaultLine(title, *fault));
    return false;
  }

  uint8_t reply[sizeof(DriverRequest)];
  const bool ok = flavour == DeviceFlavour::Nt ? HandleNt(code, request, reply, error)
                                                : HandleLegacy(code, request, reply, error);
  if (!ok) return false;
  std::memcpy(out, reply, size);
  if (bytesReturned) *bytesReturned = size;
  return true;
}

ProgramReport EmulatedDriver::RunProgrammer(const ProgramArguments& arguments) {
  const ProgramReport report = programmer_.Program(arguments);
  Record(ProgramLine(arguments, report));
  return report;
}

bool EmulatedDriver::RefuseProgramming(const ProgramReport& report, uint32_t* error) {
  switch (report.refusal) {
    case Refusal::None: return false;
    case Refusal::Busy: *error = platform::ERROR_BUSY; break;
    case Refusal::FolderChanged: *error = platform::ERROR_FILE_INVALID; break;
    case Refusal::RomChanged: *error = platform::ERROR_REVISION_MISMATCH; break;
  }
  Record(FaultLine("Program Flash ROM", *error));
  return true;
}

void EmulatedDriver::Record(const std::string& line) {
  if (!options_.recordEvents || !machine_.held) return;
  if (platform::AppendMachineEvent(*machine_.held, line)) return;
  // A link or a FIFO planted at the log is refused, not written through: say so once.
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    std::fprintf(stderr, "flash.sys: cannot append to %s (not a regular file, or not writable)\n",
                 platform::MachineEventsPath(machine_.folder).c_str());
  }
}

uint32_t EmulatedDriver::LendCopy(std::unique_ptr<uint8_t[]>* copy, uint32_t* address, uint32_t offset,
                                  uint32_t size) {
  if (!*copy) {
    copy->reset(new (std::nothrow) uint8_t[size]);
    if (!*copy) return 0;
  }
  std::string reason;
  if (!chip_->Read(offset, size, copy->get(), &reason)) {
    Record("chip error=" + reason);
    return 0;
  }
  served_.Note(offset, copy->get(), size);
  if (*address == 0) *address = memory_.Lend(copy->get(), size);
  return *address;
}

std::unique_ptr<EmulatedDriver> StartEmulatedDriver(const std::string& folder, DriverMemory& memory,
                                                    DriverOptions options, std::string* error) {
  EmulatedMachine machine;
  if (!DescribeMachine(folder, &machine, error)) return nullptr;
  const std::shared_ptr<platform::HeldFolder> held = options.recordEvents ? machine.held : nullptr;
  const auto note = [held](const std::string& line) {
    platform::OutputDebugStringA(("flash.sys: " + line + "\n").c_str());
    if (held) platform::AppendMachineEvent(*held, line);
  };
  BackendOptions backend;
  backend.writeFile = options.writeFile;
  backend.log = [note](const std::string& line) { note("flashrom text=" + line); };
  backend.sessions = note;

  const bool emulated = machine.config.flashBackend == "emulated";
  std::string reason;
  std::unique_ptr<FlashChip> chip = OpenFlashChip(machine, backend, &reason);
  std::string decidedBy;
  bool described = chip != nullptr;
  if (chip && !CompleteMachine(&machine, *chip, &decidedBy, &reason)) {
    described = false;
    // A chip whose contents show no layout is still a chip: the firmware describes no
    // ROM on it, but it can be read whole and a backup written back over it.
    if (!emulated && machine.romSize != 0) {
      machine.romSize = 0;
    } else {
      chip.reset();
    }
    if (emulated) reason = machine.RomPath() + ": " + reason;
  }
  // Nothing of the chip stays up between start-up and the first request.
  if (chip) chip->LetGo();
  if (!described) {
    // A ROM file that cannot be emulated is a broken machine folder; a chip that cannot
    // be reached is what the updater must report, so the driver starts without one.
    if (emulated) {
      *error = reason;
      return nullptr;
    }
    note("chip error=" + reason);
    std::fprintf(stderr, "flash.sys: %s\n", reason.c_str());
  } else if (!emulated) {
    note("chip name=" + machine.romType + " size=" + std::to_string(machine.romSize) +
         (decidedBy.empty() ? std::string() : " layout=" + decidedBy));
  }
  return std::make_unique<EmulatedDriver>(std::move(machine), std::move(chip), memory, std::move(options));
}

int EmulatedDeviceIoControl(void* deviceContext, uint32_t code, const void* in, uint32_t inSize, void* out,
                            uint32_t outSize, uint32_t* bytesReturned, uint32_t* error) {
  // The cast cannot be checked, so the context registered with this function must point to an
  // EmulatedDevice that is still alive.
  auto* device = static_cast<EmulatedDevice*>(deviceContext);
  if (device == nullptr || device->driver == nullptr) {
    if (error) *error = platform::ERROR_DEV_NOT_EXIST;
    return 0;
  }
  return device->driver->HandleIoControl(device->flavour, code, in, inSize, out, outSize, bytesReturned, error) ? 1
                                                                                                              : 0;
}

}  // namespace zentrel::driver
