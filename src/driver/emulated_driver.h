// The emulated flash driver: every request of the driver contract answered by the
// emulated firmware of one machine over its flash part (a FlashChip of either back
// end). HandleIoControl is a plain function over bytes (records in, records out), so
// that tests and fuzzers drive it directly; the module and in-process devices only
// forward to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "driver/driver_memory.h"
#include "driver/emulated_firmware.h"
#include "driver/emulated_chip.h"
#include "driver/flash_chip.h"
#include "driver/fault_injection.h"
#include "driver/flash_programming.h"
#include "driver/machine.h"
#include "firmware/served_rom.h"
#include "firmware/driver_records.h"

namespace zentrel::driver {

// The device names: the NT driver's, and the 9x virtual device's.
constexpr const char* kNtDeviceName = "\\\\.\\flash";
constexpr const char* kLegacyDeviceName = "\\\\.\\TBVXD.VXD";

// Which device a request came to: each answers its own family's control codes.
enum class DeviceFlavour { Nt, Legacy };

// The physical F segment that the 9x path maps (the top 64 KiB below 1 MiB).
constexpr uint32_t kFSegmentPhysical = 0xF0000;
constexpr uint32_t kFSegmentSize = 0x10000;

struct DriverOptions {
  // PROGRAM_MS is spent here; default: the thread sleeps.
  FlashProgrammer::Sleeper sleep;
  // Replaces the ROM file after programming; default: the machine folder replaces it.
  EmulatedChip::FileWriter writeFile;
  // events.log in the machine folder (when the machine has a folder).
  bool recordEvents = true;
};

class EmulatedDriver {
 public:
  // The machine completed for its chip; a null chip: the part could not be opened
  // (chipError says why) and every flash request is refused.
  EmulatedDriver(EmulatedMachine machine, std::unique_ptr<FlashChip> chip, DriverMemory& memory,
                 DriverOptions options = {});
  ~EmulatedDriver();
  EmulatedDriver(const EmulatedDriver&) = delete;
  EmulatedDriver& operator=(const EmulatedDriver&) = delete;

  // One request. True with the reply in out (*bytesReturned = the record's size), or
  // false with a Windows error number in *error: ERROR_INVALID_FUNCTION for a code the
  // device does not know, ERROR_INVALID_PARAMETER for a record of the wrong size, the
  // injected error of a listed request, ERROR_INVALID_ADDRESS for a 9x mapping outside
  // the ROM and the F segment. Requests are served one at a time.
  bool HandleIoControl(DeviceFlavour flavour, uint32_t code, const void* in, uint32_t inSize, void* out,
                       uint32_t outSize, uint32_t* bytesReturned, uint32_t* error);

  const EmulatedMachine& Machine() const { return machine_; }
  // The ROM as the flash holds it now (empty when it cannot be read).
  std::vector<uint8_t> RomBytes() const;

 private:
  DriverRequest FirmwareCall(const DriverRequest& request, const char* title);
  bool ReadRom(const DriverRequest& request, DriverRequest* reply, uint32_t* error);
  bool ProgramRom(const DriverRequest& request, DriverRequest* reply, uint32_t* error);
  DriverRequest CheckSupport(const DriverRequest& request);
  DriverRequest ReadChip(const DriverRequest& request);
  DriverRequest RestoreRom(const DriverRequest& request);
  // [offset, offset + length) of the whole part.
  bool ReadPartRange(uint32_t offset, uint32_t length, uint8_t* destination, std::string* error);
  LegacyRegisters LegacyFirmwareCall(const LegacyRegisters& request);
  bool LegacyMap(LegacyMapRequest* request, uint32_t* error);
  bool LegacyProgram(const LegacyProgramRequest& request, LegacyProgramRequest* reply, uint32_t* error);

  bool HandleNt(uint32_t code, const uint8_t* in, uint8_t* out, uint32_t* error);
  bool HandleLegacy(uint32_t code, const uint8_t* in, uint8_t* out, uint32_t* error);
  static uint32_t RecordSize(DeviceFlavour flavour, uint32_t code);
  // The updater's title of a request (the name FAIL_REQUEST lists), from its record.
  const char* TitleOf(uint32_t code, const uint8_t* in) const;
  const char* MapTitle(uint32_t physical, uint32_t length) const;
  ProgramReport RunProgrammer(const ProgramArguments& arguments);
  // A refused programming request as the device call's failure: its error number, the
  // reason on standard error and in events.log. False when the report is no refusal.
  bool RefuseProgramming(const ProgramReport& report, uint32_t* error);
  void Record(const std::string& line);
  // [physical, physical + length) inside the ROM's window.
  bool InRom(uint32_t physical, uint32_t length) const;
  // A driver-owned copy (the whole ROM, or its top block as the F segment) lent to the
  // caller, refreshed from the flash; its address, 0 when it cannot be lent.
  uint32_t LendCopy(std::unique_ptr<uint8_t[]>* copy, uint32_t* address, uint32_t offset, uint32_t size);

  mutable std::mutex mutex_;
  EmulatedMachine machine_;
  DriverMemory& memory_;
  DriverOptions options_;
  std::unique_ptr<FlashChip> chip_;
  EmulatedFirmware firmware_;
  ServedRom served_;  // what this driver handed out of the ROM, for the programmer to check
  FlashProgrammer programmer_;
  FaultPlan faults_;
  std::unique_ptr<uint8_t[]> lentRom_;
  uint32_t lentRomAddress_ = 0;
  std::unique_ptr<uint8_t[]> lentFSegment_;
  uint32_t lentFSegmentAddress_ = 0;
};

// The driver of the machine in folder: its description read once, its flash part opened
// by the back end it names. Null with a reason when the machine cannot be emulated; a
// chip that cannot be reached gives a driver that refuses the flash requests (so that
// the updater reports it), its reason on standard error, the debug output and events.log.
std::unique_ptr<EmulatedDriver> StartEmulatedDriver(const std::string& folder, DriverMemory& memory,
                                                    DriverOptions options, std::string* error);

// A device of the emulated driver in a device table: the I/O control function and the
// context it expects.
struct EmulatedDevice {
  EmulatedDriver* driver = nullptr;
  DeviceFlavour flavour = DeviceFlavour::Nt;
};
int EmulatedDeviceIoControl(void* deviceContext, uint32_t code, const void* in, uint32_t inSize, void* out,
                            uint32_t outSize, uint32_t* bytesReturned, uint32_t* error);

}  // namespace zentrel::driver
