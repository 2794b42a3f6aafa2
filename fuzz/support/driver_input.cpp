#include "support/driver_input.h"

#include <cstring>

#include "records/run_state.h"
#include "driver/emulated_driver.h"
#include "driver/little_endian.h"
#include "firmware/driver_records.h"
#include "platform/machine/machine_config.h"
#include "support/fuzz_check.h"
#include "support/fuzz_driver_memory.h"
#include "support/fuzz_input.h"

namespace zentrel::fuzzing {
namespace {

// The selector's low three bits index this table, so its order is part of the input format: moving
// an entry changes what existing seeds mean.
constexpr uint32_t kCodes[] = {IOCTL_FLASH_FIRMWARE_CALL, IOCTL_FLASH_READ_ROM,   IOCTL_FLASH_PROGRAM_ROM,
                               IOCTL_FLASH_CHECK_SUPPORT, IOCTL_VXD_FIRMWARE_CALL, IOCTL_VXD_MAP_PHYSICAL,
                               IOCTL_VXD_PROGRAM_ROM};

// Gives 0 for a code the chosen device does not have, such as IOCTL_VXD_MAP_PHYSICAL with legacy
// false; RunDriverInput then accepts only a refusal.
uint32_t RecordSizeOf(bool legacy, uint32_t code) {
  if (!legacy) {
    const bool nt = code == IOCTL_FLASH_FIRMWARE_CALL || code == IOCTL_FLASH_READ_ROM ||
                    code == IOCTL_FLASH_PROGRAM_ROM || code == IOCTL_FLASH_CHECK_SUPPORT;
    return nt ? sizeof(DriverRequest) : 0;
  }
  switch (code) {
    case IOCTL_VXD_FIRMWARE_CALL: return sizeof(LegacyRegisters);
    case IOCTL_VXD_MAP_PHYSICAL: return sizeof(LegacyMapRequest);
    case IOCTL_VXD_PROGRAM_ROM: return sizeof(LegacyProgramRequest);
    default: return 0;
  }
}

// ROM bytes that differ from offset to offset, with "T!FR" at kModuleOffset; built once
// per size.
const std::vector<uint8_t>& PatternRom(uint32_t blocks) {
  // Indexed by the block count itself, 1 to 4, hence five slots.
  static std::vector<uint8_t> roms[5];
  std::vector<uint8_t>& rom = roms[blocks];
  if (rom.empty()) {
    rom.resize(size_t{blocks} * driver::kRomBlockSize);
    // The low byte of i * 7 repeats every 256 bytes; i >> 16 sets the 64 KiB stretches apart:
    // offset 0 gives 0x3C, offset 0x10000 gives 0x3D.
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>((i * 7) ^ (i >> 16) ^ 0x3C);
    std::memcpy(rom.data() + kModuleOffset, "T!FR", 4);
  }
  return rom;
}

// The machine the text describes (held in memory: its ROM is never written back), or
// the default one when it cannot be emulated.
driver::EmulatedMachine MachineOf(std::string_view ini, driver::FlashChip& chip) {
  driver::EmulatedMachine machine;
  machine.config = platform::ParseMachineConfig(ini);
  machine.config.flashBackend = "emulated";
  std::string note;
  std::string error;
  if (driver::CompleteMachine(&machine, chip, &note, &error)) return machine;
  driver::EmulatedMachine fallback;
  FUZZ_CHECK(driver::CompleteMachine(&fallback, chip, &note, &error));
  return fallback;
}

uint32_t BaseOf(uint8_t base, const driver::EmulatedMachine& machine, const FuzzDriverMemory& memory) {
  if (base >= 1 && base <= kFuzzBufferCount) return FuzzDriverMemory::AddressOf(static_cast<FuzzBuffer>(base));
  switch (base) {
    case patch_base::kRomPhysical: return machine.physicalAddress;
    case patch_base::kFSegment: return driver::kFSegmentPhysical;
    case patch_base::kLastLent: return memory.LastLent();
    default: return 0;
  }
}

// The position counts words in the record but bytes in a buffer: 3 means bytes 12-15 of the one
// and 3-6 of the other. A word that does not fit whole is dropped.
void ApplyPatch(const RequestPatch& patch, std::vector<uint8_t>& record, const driver::EmulatedMachine& machine,
                FuzzDriverMemory& memory) {
  // Unsigned addition wraps, so a value of 0xFFFFFFFC points 4 bytes below the base.
  const uint32_t word = BaseOf(patch.base, machine, memory) + patch.value;
  if (patch.place == 0) {
    const size_t at = size_t{patch.position} * 4;
    if (at + 4 <= record.size()) driver::StoreWord(record.data() + at, word);
    return;
  }
  if (patch.place > kFuzzBufferCount) return;
  std::vector<uint8_t>& bytes = memory.Bytes(static_cast<FuzzBuffer>(patch.place));
  if (size_t{patch.position} + 4 <= bytes.size()) driver::StoreWord(bytes.data() + patch.position, word);
}

bool IsProgramming(bool legacy, uint32_t code) {
  return legacy ? code == IOCTL_VXD_PROGRAM_ROM : code == IOCTL_FLASH_PROGRAM_ROM;
}

// ECX of the record as sent: the boot-block bit of a programming request.
uint32_t EcxOf(bool legacy, const std::vector<uint8_t>& record) {
  const size_t at = legacy ? offsetof(LegacyProgramRequest, Ecx) : offsetof(DriverRequest, Ecx);
  return at + 4 <= record.size() ? driver::LoadWord(record.data() + at) : 0;
}

void CheckRomChange(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, bool programming,
                    uint32_t ecx) {
  FUZZ_CHECK(after.size() == before.size());
  if (!programming) {
    FUZZ_CHECK(after == before);
    return;
  }
  if (ecx & driver::kProgramWriteBootBlock) return;
  // The boot block is the last one. In a ROM of one block this offset is 0, so the whole ROM must
  // stay as it was.
  const size_t bootBlock = before.size() - driver::kRomBlockSize;
  FUZZ_CHECK(std::memcmp(before.data() + bootBlock, after.data() + bootBlock, driver::kRomBlockSize) == 0);
}

}  // namespace

std::vector<uint8_t> EncodeDriverInput(const std::string& machineIni, uint8_t romBlocks,
                                       const std::vector<RequestSeed>& requests) {
  SeedWriter writer;
  // The length field holds 16 bits, so the text must stay under 65536 bytes. The reader adds 1 to
  // the block byte: 4 blocks are written as 3 and read as 1 + 3 % 4 = 4.
  writer.U16(static_cast<uint16_t>(machineIni.size())).Text(machineIni).U8(static_cast<uint8_t>(romBlocks - 1));
  for (const RequestSeed& request : requests) {
    // A sizes byte of 0 makes the reader take exactly the record's own size, so a shorter record
    // would swallow the patch count after it. codeIndex must be 0-6, as 7 announces a code that is
    // not written here.
    writer.U8(static_cast<uint8_t>((request.legacy ? 0x80 : 0) | request.codeIndex)).U8(0).Bytes(request.record);
    writer.U8(static_cast<uint8_t>(request.patches.size()));
    for (const RequestPatch& patch : request.patches) {
      writer.U8(patch.place).U16(patch.position).U8(patch.base).U32(patch.value);
    }
  }
  return writer.bytes();
}

void RunDriverInput(const uint8_t* data, size_t size) {
  ResetRunState();
  FuzzInput input(data, size);
  const uint16_t iniLength = input.U16();
  const std::vector<uint8_t> ini = input.Bytes(iniLength);
  const uint32_t blocks = 1 + input.U8() % 4;
  auto chip = std::make_unique<driver::EmulatedChip>(PatternRom(blocks));
  driver::EmulatedMachine machine =
      MachineOf(std::string_view(reinterpret_cast<const char*>(ini.data()), ini.size()), *chip);
  FuzzDriverMemory memory(PatternRom(blocks));

  driver::DriverOptions options;
  options.sleep = [](uint32_t) {};
  options.recordEvents = false;
  // Patches need the ROM's physical address after the machine has been moved into the driver.
  const driver::EmulatedMachine described = machine;
  driver::EmulatedDriver emulated(std::move(machine), std::move(chip), memory, options);

  for (size_t n = 0; n < kMaxRequests && input.Remaining() > 0; ++n) {
    const uint8_t selector = input.U8();
    const bool legacy = (selector & 0x80) != 0;
    const uint8_t codeIndex = selector & 0x7;
    const uint32_t code = codeIndex < 7 ? kCodes[codeIndex] : input.U32();
    const uint8_t sizes = input.U8();
    const uint32_t recordSize = RecordSizeOf(legacy, code);
    uint32_t inSize = recordSize == 0 ? sizeof(DriverRequest) : recordSize;
    uint32_t outSize = inSize;
    if (sizes & 0x80) {
      inSize = input.U8();
      outSize = input.U8();
    }
    const bool shared = (sizes & 0x40) != 0;
    // One buffer serves both directions, so it takes the larger size: in 8 and out 40 become 40
    // and 40.
    if (shared) inSize = outSize = std::max(inSize, outSize);

    std::vector<uint8_t> in = input.Bytes(inSize);
    in.resize(inSize, 0);
    const uint8_t patchCount = input.U8();
    for (uint8_t p = 0; p < patchCount && input.Remaining() > 0; ++p) {
      RequestPatch patch;
      patch.place = input.U8();
      patch.position = input.U16();
      patch.base = input.U8();
      patch.value = input.U32();
      ApplyPatch(patch, in, described, memory);
    }
    std::vector<uint8_t> out(outSize, 0xCD);
    uint8_t* inBytes = in.empty() ? nullptr : in.data();
    uint8_t* outBytes = shared ? inBytes : (out.empty() ? nullptr : out.data());
    // Read after the patches, which may change it, and before the call, which may write its answer
    // over a shared record.
    const uint32_t ecx = EcxOf(legacy, in);

    const std::vector<uint8_t> before = emulated.RomBytes();
    // Neither check below accepts this start value, so the driver has to set the count whether it
    // serves or refuses.
    uint32_t returned = 0xFFFFFFFF;
    uint32_t error = 0;
    const bool served = emulated.HandleIoControl(legacy ? driver::DeviceFlavour::Legacy : driver::DeviceFlavour::Nt,
                                                 code, inBytes, inSize, outBytes, outSize, &returned, &error);
    if (served) {
      FUZZ_CHECK(recordSize != 0 && inSize == recordSize && outSize == recordSize && returned == recordSize);
    } else {
      FUZZ_CHECK(returned == 0 && error != 0);
    }
    // Refused requests are checked too: a programming call that fails must still leave the boot
    // block alone unless ECX allowed it.
    CheckRomChange(before, emulated.RomBytes(), IsProgramming(legacy, code), ecx);
  }
  ResetRunState();
}

}  // namespace zentrel::fuzzing
