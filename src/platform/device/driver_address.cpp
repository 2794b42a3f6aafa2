#include "platform/device/driver_address.h"

#include <iterator>
#include <map>
#include <mutex>

#include "platform/device/driver_memory_block.h"

namespace zentrel::platform {
namespace {

// The private 32-bit space. Ranges start on a page boundary and keep a guard gap to
// the next one, so that an address just past one buffer never lands in another.
constexpr uint64_t kSpaceBegin = 0x10000000;
constexpr uint64_t kSpaceEnd = 0xFFFF0000;
constexpr uint64_t kAlignment = 0x1000;
constexpr uint64_t kGuardGap = 0x10000;

struct Range {
  uint8_t* base = nullptr;
  uint64_t length = 0;
};

uint64_t Footprint(uint64_t length) {
  return ((length + kAlignment - 1) / kAlignment) * kAlignment + kGuardGap;
}

class AddressSpace {
 public:
  uint32_t Register(void* base, size_t length) { return RegisterAt(base, length, false, 0); }

  bool RegisterGiven(void* base, size_t length, uint32_t address) {
    return RegisterAt(base, length, true, address) == address;
  }

  bool Find(uint32_t address, RegisteredBuffer* buffer) {
    std::lock_guard lock(mutex_);
    auto it = ranges_.upper_bound(address);
    if (it == ranges_.begin()) return false;
    --it;
    const uint64_t offset = static_cast<uint64_t>(address) - it->first;
    if (offset >= it->second.length || it->second.length > UINT32_MAX) return false;
    *buffer = RegisteredBuffer{it->first, it->second.base, static_cast<uint32_t>(it->second.length)};
    return true;
  }

 private:
  // given: the buffer takes the address `at`, which must lie in the space clear of the
  // other buffers and their gaps.
  uint32_t RegisterAt(void* base, size_t length, bool given, uint64_t at) {
    if (base == nullptr || length > kSpaceEnd - kSpaceBegin) return 0;
    std::lock_guard lock(mutex_);
    EraseBase(static_cast<uint8_t*>(base));
    const uint64_t address = !given ? FindHole(Footprint(length))
                             : at >= kSpaceBegin && FindHoleFrom(at, Footprint(length)) == at ? at
                                                                                              : 0;
    if (address == 0) return 0;
    ranges_[address] = Range{static_cast<uint8_t*>(base), length};
    addressOfBase_[static_cast<uint8_t*>(base)] = address;
    // Next-fit: a freed address is handed out again only after the space wrapped, so a
    // stale address of a released buffer rarely meets a new one.
    if (!given) cursor_ = address + Footprint(length);
    return static_cast<uint32_t>(address);
  }

 public:
  void Unregister(void* base) {
    std::lock_guard lock(mutex_);
    EraseBase(static_cast<uint8_t*>(base));
  }

  uint32_t AddressOf(const void* pointer) {
    const auto* p = static_cast<const uint8_t*>(pointer);
    std::lock_guard lock(mutex_);
    for (const auto& [address, range] : ranges_) {
      if (p < range.base) continue;
      const uint64_t offset = static_cast<uint64_t>(p - range.base);
      if (offset < range.length || (range.length == 0 && offset == 0)) {
        return static_cast<uint32_t>(address + offset);
      }
    }
    return 0;
  }

  void* Resolve(uint32_t address, uint32_t length) {
    std::lock_guard lock(mutex_);
    auto it = ranges_.upper_bound(address);
    if (it == ranges_.begin()) return nullptr;
    --it;
    const uint64_t offset = static_cast<uint64_t>(address) - it->first;
    const Range& range = it->second;
    // Both in 64 bits: offset + length cannot wrap.
    if (offset > range.length || length > range.length - offset) return nullptr;
    return range.base + offset;
  }

 private:
  void EraseBase(uint8_t* base) {
    auto found = addressOfBase_.find(base);
    if (found == addressOfBase_.end()) return;
    ranges_.erase(found->second);
    addressOfBase_.erase(found);
  }

  // The first address at or after the cursor (then from the start) where footprint
  // bytes are free; 0 when none is.
  uint64_t FindHole(uint64_t footprint) {
    if (uint64_t address = FindHoleFrom(cursor_, footprint)) return address;
    return FindHoleFrom(kSpaceBegin, footprint);
  }

  uint64_t FindHoleFrom(uint64_t start, uint64_t footprint) {
    uint64_t candidate = start < kSpaceBegin ? kSpaceBegin : start;
    auto it = ranges_.lower_bound(static_cast<uint32_t>(candidate > kSpaceEnd ? kSpaceEnd : candidate));
    if (it != ranges_.begin()) {
      auto before = std::prev(it);
      const uint64_t end = before->first + Footprint(before->second.length);
      if (end > candidate) candidate = end;
    }
    for (;; ++it) {
      if (candidate + footprint > kSpaceEnd) return 0;
      if (it == ranges_.end() || candidate + footprint <= it->first) return candidate;
      const uint64_t end = it->first + Footprint(it->second.length);
      if (end > candidate) candidate = end;
    }
  }

  std::mutex mutex_;
  std::map<uint32_t, Range> ranges_;            // by address
  std::map<uint8_t*, uint64_t> addressOfBase_;  // by base
  uint64_t cursor_ = kSpaceBegin;
};

AddressSpace& Space() {
  static AddressSpace space;
  return space;
}

}  // namespace

uint32_t RegisterDriverBuffer(void* base, size_t length) {
  return Space().Register(base, length);
}
void UnregisterDriverBuffer(void* base) { Space().Unregister(base); }
bool RegisterDriverBufferAt(void* base, size_t length, uint32_t address) {
  return Space().RegisterGiven(base, length, address);
}
bool FindDriverBuffer(uint32_t address, RegisteredBuffer* buffer) { return Space().Find(address, buffer); }
uint32_t DriverAddressOf(const void* pointer) { return pointer ? Space().AddressOf(pointer) : 0; }
void* ResolveDriverAddress(uint32_t address, uint32_t length) {
  return address == 0 ? nullptr : Space().Resolve(address, length);
}

DriverBuffer::DriverBuffer(size_t length) : length_(length) {
  if (length == 0) return;
  bytes_ = static_cast<uint8_t*>(AllocateDriverMemory(length));
  if (bytes_ == nullptr) return;  // Valid() reports it
  if (RegisterDriverBuffer(bytes_, length) == 0) {
    // Memory the driver cannot address is of no use to a request.
    FreeDriverMemory(bytes_);
    bytes_ = nullptr;
  }
}

DriverBuffer::~DriverBuffer() { Reset(); }

DriverBuffer::DriverBuffer(DriverBuffer&& other) noexcept : bytes_(other.bytes_), length_(other.length_) {
  other.bytes_ = nullptr;
  other.length_ = 0;
}

DriverBuffer& DriverBuffer::operator=(DriverBuffer&& other) noexcept {
  if (this != &other) {
    Reset();
    bytes_ = other.bytes_;
    length_ = other.length_;
    other.bytes_ = nullptr;
    other.length_ = 0;
  }
  return *this;
}

void DriverBuffer::Reset() {
  if (bytes_ != nullptr) {
    UnregisterDriverBuffer(bytes_);
    FreeDriverMemory(bytes_);
  }
  bytes_ = nullptr;
  length_ = 0;
}

}  // namespace zentrel::platform
