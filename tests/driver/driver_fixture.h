// The common ground of the driver's tests: a fresh run state and system root, a machine
// folder of its own (ZENTREL_MACHINE points at it), a small ROM with a "T!FR" tag, and
// helpers that send records to an emulated driver and read events.log back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/emulated_driver.h"
#include "firmware/driver_records.h"
#include "platform/device/driver_address.h"
#include "support/temp_folder.h"

namespace zentrel::driver_testing {

constexpr uint32_t kBlocks = 4;
constexpr uint32_t kRomSize = kBlocks * driver::kRomBlockSize;
constexpr uint32_t kPhysical = 0xFFFC0000;  // 4 GiB - kRomSize
constexpr uint32_t kModuleOffset = 0x1000;  // where PatternRom puts "T!FR"

// ROM bytes that differ at every offset and from one seed to the next, with "T!FR" at
// kModuleOffset.
std::vector<uint8_t> PatternRom(uint32_t blocks, uint8_t seed);

// A driver-visible buffer holding bytes.
platform::DriverBuffer BufferWith(const std::vector<uint8_t>& bytes);
inline uint32_t AddressOf(const platform::DriverBuffer& buffer) { return platform::DriverAddressOf(buffer.Bytes()); }
uint32_t WordAt(const platform::DriverBuffer& buffer, size_t offset);
void SetWordAt(platform::DriverBuffer& buffer, size_t offset, uint32_t value);

// The buffers a GetROMInfo request points at, wired like the updater wires them.
struct RomInfoBuffers {
  RomInfoBuffers();
  platform::DriverBuffer lockTable{65 * 4};
  platform::DriverBuffer fSegment{4};
  platform::DriverBuffer romType{27};
  platform::DriverBuffer textBlock{8};  // word 0: address of romType
  platform::DriverBuffer targets{12};   // word 0: address of fSegment, word 1: of textBlock
};

// Everything a programming request points at.
struct ProgramBuffers {
  explicit ProgramBuffers(const std::vector<uint8_t>& image);
  platform::DriverBuffer image;
  platform::DriverBuffer lockTable{65 * 4};
  platform::DriverBuffer params{24};
  uint32_t Module() const { return AddressOf(image) + kModuleOffset; }
};

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes machine.ini (its text as given) and rom.bin into the machine folder.
  void WriteMachine(const std::string& ini, const std::vector<uint8_t>& rom = PatternRom(kBlocks, 1));
  // A driver of the machine folder, in this process, with a recording sleep.
  std::unique_ptr<driver::EmulatedDriver> StartDriver(driver::DriverOptions options = {});

  // One NT request straight to the driver; false with *error on a failed call.
  bool SendNt(driver::EmulatedDriver& driver, uint32_t code, DriverRequest* request, uint32_t* error = nullptr);
  template <typename Record>
  bool SendLegacy(driver::EmulatedDriver& driver, uint32_t code, Record* record, uint32_t* error = nullptr) {
    uint8_t bytes[sizeof(Record)];
    EncodeRecord(*record, bytes);
    uint32_t returned = 0;
    uint32_t ignored = 0;
    if (!driver.HandleIoControl(driver::DeviceFlavour::Legacy, code, bytes, sizeof bytes, bytes, sizeof bytes,
                                &returned, error ? error : &ignored)) {
      return false;
    }
    EXPECT_EQ(returned, sizeof(Record));
    *record = DecodeRecord<Record>(bytes);
    return true;
  }

  // A programming request for the buffers, as the updater builds it.
  DriverRequest ProgramRequest(const ProgramBuffers& buffers, uint32_t ecx, uint32_t length = kRomSize) const;

  std::vector<std::string> EventLines() const;
  std::vector<uint8_t> RomFile() const;
  std::string RomPath() const { return machineFolder_ / "rom.bin"; }
  const std::string& MachineFolder() const { return machineFolder_.path(); }

  std::vector<uint32_t> sleeps;  // what the driver spent of PROGRAM_MS

 private:
  testing::ScopedSystemRoot root_;
  testing::TempFolder machineFolder_{"zentrel-machine"};
  std::unique_ptr<testing::ScopedEnvironment> machineEnvironment_;
  driver::ProcessDriverMemory memory_;
};

}  // namespace zentrel::driver_testing
