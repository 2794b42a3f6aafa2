/*
 * Gives the emulated driver a small 32-bit address space in place of a caller's real memory. The
 * constructor fills fixed buffers and links them by address, Resolve turns an address range into a
 * host pointer or null, and Lend and Withdraw add and remove the driver's own blocks. Lent blocks
 * are borrowed, not copied, so they must stay alive until withdrawn.
 */
#include "support/fuzz_driver_memory.h"

#include <cstring>

#include "driver/little_endian.h"

namespace zentrel::fuzzing {
namespace {

// The sum is 64-bit so that a huge length cannot wrap. With base 0x50000000 and size 32, address
// 0x5000001C fits 4 bytes (28 + 4 = 32) but not 5.
bool Inside(uint32_t base, uint64_t size, uint32_t address, uint32_t length) {
  return address >= base && uint64_t{address} - base + length <= size;
}

// The new image: the ROM's bytes changed, so that programming shows. Built once per
// ROM size: a byte loop for every input would cost most of the fuzzing time.
const std::vector<uint8_t>& ImageOf(const std::vector<uint8_t>& rom) {
  // Keyed by size alone, so ROMs of equal size must hold equal bytes.
  static std::map<size_t, std::vector<uint8_t>> images;
  std::vector<uint8_t>& image = images[rom.size()];
  if (image.empty()) {
    image.assign(rom.size() + 0x2000, 0);
    for (size_t i = 0; i < rom.size(); ++i) image[i] = static_cast<uint8_t>(rom[i] ^ 0x5A);
    // The XOR also changed the marker, so it is put back.
    std::memcpy(image.data() + kModuleOffset, "T!FR", 4);
  }
  return image;
}

}  // namespace

FuzzDriverMemory::FuzzDriverMemory(const std::vector<uint8_t>& rom) {
  // Copied, so writes during one input do not reach the cached image.
  Bytes(FuzzBuffer::Image) = ImageOf(rom);

  Bytes(FuzzBuffer::Params).assign(64, 0);
  driver::StoreWord(Bytes(FuzzBuffer::Params).data(), AddressOf(FuzzBuffer::Image));
  driver::StoreWord(Bytes(FuzzBuffer::Params).data() + 8, AddressOf(FuzzBuffer::LockTable));
  Bytes(FuzzBuffer::LockTable).assign(65 * 4, 0);
  Bytes(FuzzBuffer::Targets).assign(64, 0);
  driver::StoreWord(Bytes(FuzzBuffer::Targets).data(), AddressOf(FuzzBuffer::Small));
  driver::StoreWord(Bytes(FuzzBuffer::Targets).data() + 4, AddressOf(FuzzBuffer::Targets) + 16);
  driver::StoreWord(Bytes(FuzzBuffer::Targets).data() + 16, AddressOf(FuzzBuffer::Small) + 4);
  Bytes(FuzzBuffer::Small).assign(32, 0);
}

uint8_t* FuzzDriverMemory::Resolve(uint32_t address, uint32_t length) {
  for (uint8_t k = 1; k <= kFuzzBufferCount; ++k) {
    std::vector<uint8_t>& bytes = buffers_[k - 1];
    const uint32_t base = AddressOf(static_cast<FuzzBuffer>(k));
    if (Inside(base, bytes.size(), address, length)) return bytes.data() + (address - base);
  }
  for (const auto& [base, lent] : lent_) {
    if (Inside(base, lent.length, address, length)) return lent.base + (address - base);
  }
  return nullptr;
}

// Addresses step by 16 MiB, which keeps blocks up to that size apart. lastLent_ survives Withdraw,
// so a patch can still name an address that no longer resolves.
uint32_t FuzzDriverMemory::Lend(void* base, uint32_t length) {
  const uint32_t address = nextLent_;
  nextLent_ += 0x01000000;
  lent_[address] = Lent{static_cast<uint8_t*>(base), length};
  lastLent_ = address;
  return address;
}

void FuzzDriverMemory::Withdraw(void* base) {
  std::erase_if(lent_, [&](const auto& entry) { return entry.second.base == base; });
}

}  // namespace zentrel::fuzzing
