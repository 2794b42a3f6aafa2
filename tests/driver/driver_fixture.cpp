/*
 * Prepares the machine folder, buffers and requests of the driver's tests and carries the requests
 * to a driver and back. A test writes the machine, starts a driver on its folder, sends records
 * and compares the replies with rom.bin and events.log as they are on disk. Buffers refer to one
 * another by 32-bit addresses stored as words inside them, so they must live as long as a request
 * that names them is in use.
 */
#include "driver_fixture.h"

#include <sstream>

#include "records/run_state.h"
#include "driver/little_endian.h"

namespace zentrel::driver_testing {

std::vector<uint8_t> PatternRom(uint32_t blocks, uint8_t seed) {
  std::vector<uint8_t> rom(size_t{blocks} * driver::kRomBlockSize);
  for (size_t i = 0; i < rom.size(); ++i) {
    // Within a block the pattern repeats after 256 bytes; i >> 16 tells the blocks apart and the
    // seed shifts the whole. Offset 0x10001 with seed 1 gives 7 ^ 1 ^ 0x5B = 0x5D. Two different
    // seeds differ at each offset except the four tag bytes.
    rom[i] = static_cast<uint8_t>((i * 7) ^ (i >> 16) ^ (seed * 0x5B));
  }
  if (rom.size() >= kModuleOffset + 4) std::copy_n("T!FR", 4, rom.begin() + kModuleOffset);
  return rom;
}

platform::DriverBuffer BufferWith(const std::vector<uint8_t>& bytes) {
  platform::DriverBuffer buffer(bytes.size());
  EXPECT_TRUE(buffer.Valid());
  if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), buffer.Bytes());
  return buffer;
}

uint32_t WordAt(const platform::DriverBuffer& buffer, size_t offset) { return driver::LoadWord(buffer.Bytes() + offset); }
void SetWordAt(platform::DriverBuffer& buffer, size_t offset, uint32_t value) {
  driver::StoreWord(buffer.Bytes() + offset, value);
}

RomInfoBuffers::RomInfoBuffers() {
  SetWordAt(textBlock, 0, AddressOf(romType));
  SetWordAt(targets, 0, AddressOf(fSegment));
  SetWordAt(targets, 4, AddressOf(textBlock));
}

ProgramBuffers::ProgramBuffers(const std::vector<uint8_t>& bytes) : image(BufferWith(bytes)) {
  // Offsets count bytes, so the lock table's address is word 2 of the block.
  SetWordAt(params, 0, AddressOf(image));
  SetWordAt(params, 8, AddressOf(lockTable));
}

void DriverTest::SetUp() {
  ResetRunState();
  machineEnvironment_ = std::make_unique<testing::ScopedEnvironment>("ZENTREL_MACHINE", machineFolder_.path());
}

// Ends the environment setting while the folder it names still exists, as members are destroyed
// after TearDown.
void DriverTest::TearDown() { machineEnvironment_.reset(); }

void DriverTest::WriteMachine(const std::string& ini, const std::vector<uint8_t>& rom) {
  ASSERT_TRUE(testing::WriteTextFile(machineFolder_ / "machine.ini", ini));
  // Building the string from iterators keeps zero bytes, which a ROM may hold.
  ASSERT_TRUE(testing::WriteTextFile(RomPath(), std::string(rom.begin(), rom.end())));
}

std::unique_ptr<driver::EmulatedDriver> DriverTest::StartDriver(driver::DriverOptions options) {
  std::string error;
  // A test's own sleep is kept. The default records the time instead of waiting, and it must be
  // set before options is moved away.
  if (!options.sleep) options.sleep = [this](uint32_t ms) { sleeps.push_back(ms); };
  auto driver = driver::StartEmulatedDriver(machineFolder_.path(), memory_, std::move(options), &error);
  EXPECT_TRUE(driver) << error;
  return driver;
}

bool DriverTest::SendNt(driver::EmulatedDriver& driver, uint32_t code, DriverRequest* request, uint32_t* error) {
  uint8_t bytes[sizeof(DriverRequest)];
  EncodeRecord(*request, bytes);
  uint32_t returned = 0;
  uint32_t ignored = 0;
  // One array serves as input and output. The record is decoded after a success, so a failed call
  // leaves *request as it was.
  if (!driver.HandleIoControl(driver::DeviceFlavour::Nt, code, bytes, sizeof bytes, bytes, sizeof bytes, &returned,
                              error ? error : &ignored)) {
    return false;
  }
  EXPECT_EQ(returned, sizeof(DriverRequest));
  *request = DecodeRecord<DriverRequest>(bytes);
  return true;
}

DriverRequest DriverTest::ProgramRequest(const ProgramBuffers& buffers, uint32_t ecx, uint32_t length) const {
  DriverRequest request;
  request.Eax = 0x9616;
  request.Ebx = 1;
  request.Ecx = ecx;
  request.Edx = 0x1000;
  request.Esi = AddressOf(buffers.params);
  request.ImageBuffer = AddressOf(buffers.image);
  request.Length = length;
  request.ProgramModule = buffers.Module();
  request.LockTable = AddressOf(buffers.lockTable);
  return request;
}

std::vector<std::string> DriverTest::EventLines() const {
  std::istringstream text(testing::ReadTextFile(machineFolder_ / "events.log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::vector<uint8_t> DriverTest::RomFile() const {
  const std::string bytes = testing::ReadTextFile(RomPath());
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace zentrel::driver_testing
