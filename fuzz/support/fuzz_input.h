// The byte formats of the fuzz inputs: fixed fields first, read front to back, then the
// bytes that are left. A field the input is too short for reads as zero, so every input
// is a usable one. SeedWriter writes the same fields, for the seed generator.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zentrel::fuzzing {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t U8() { return static_cast<uint8_t>(Little(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Little(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Little(4)); }
  bool Bit() { return (U8() & 1) != 0; }

  // Up to count bytes (fewer at the end of the input).
  std::vector<uint8_t> Bytes(size_t count) {
    const size_t taken = std::min(count, Remaining());
    std::vector<uint8_t> bytes(data_ + at_, data_ + at_ + taken);
    at_ += taken;
    return bytes;
  }
  std::vector<uint8_t> Rest() { return Bytes(Remaining()); }
  std::string_view RestText() {
    const std::string_view text(reinterpret_cast<const char*>(data_) + at_, Remaining());
    at_ = size_;
    return text;
  }
  size_t Remaining() const { return size_ - at_; }

 private:
  uint64_t Little(size_t count) {
    uint64_t value = 0;
    for (size_t i = 0; i < count && at_ < size_; ++i) value |= uint64_t{data_[at_++]} << (8 * i);
    return value;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class SeedWriter {
 public:
  SeedWriter& U8(uint8_t value) { return Little(value, 1); }
  SeedWriter& U16(uint16_t value) { return Little(value, 2); }
  SeedWriter& U32(uint32_t value) { return Little(value, 4); }
  SeedWriter& Bytes(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  SeedWriter& Text(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  SeedWriter& Little(uint64_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace zentrel::fuzzing
