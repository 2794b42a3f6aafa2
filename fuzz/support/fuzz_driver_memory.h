// The caller's memory as the fuzzed driver sees it: five buffers of exact sizes at fixed
// 32-bit addresses, wired as the updater wires its request targets, and the copies the
// driver lends. An address resolves only with its whole length inside one of them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "driver/driver_memory.h"

namespace zentrel::fuzzing {

enum class FuzzBuffer : uint8_t {
  Image = 1,       // the image buffer: the ROM's bytes changed, "T!FR" at kModuleOffset
  Params = 2,      // the programming parameter block: image and lock-table addresses
  LockTable = 3,   // 65 lock-bit words
  Targets = 4,     // GetROMInfo's targets block, the text block at +16
  Small = 5,       // the F segment word, the ROM type text at +4
};
constexpr uint8_t kFuzzBufferCount = 5;
constexpr uint32_t kModuleOffset = 0x1000;

class FuzzDriverMemory : public driver::DriverMemory {
 public:
  explicit FuzzDriverMemory(const std::vector<uint8_t>& rom);

  uint8_t* Resolve(uint32_t address, uint32_t length) override;
  uint32_t Lend(void* base, uint32_t length) override;
  void Withdraw(void* base) override;

  static uint32_t AddressOf(FuzzBuffer buffer) { return static_cast<uint32_t>(buffer) << 28; }
  std::vector<uint8_t>& Bytes(FuzzBuffer buffer) { return buffers_[static_cast<uint8_t>(buffer) - 1]; }
  uint32_t LastLent() const { return lastLent_; }

 private:
  struct Lent {
    uint8_t* base;
    uint32_t length;
  };
  std::vector<uint8_t> buffers_[kFuzzBufferCount];
  std::map<uint32_t, Lent> lent_;  // by address
  uint32_t nextLent_ = 0x80000000;
  uint32_t lastLent_ = 0;
};

}  // namespace zentrel::fuzzing
