#include "flashd/lent_buffers.h"

#include <algorithm>

#include "platform/device/driver_address.h"

namespace zentrel::flashd {
namespace {

// The offset of [address, address + length) inside [start, start + size), or -1.
int64_t OffsetInside(uint32_t start, uint32_t size, uint32_t address, uint32_t length) {
  if (address < start) return -1;
  const uint64_t offset = address - start;
  if (offset > size || length > size - offset) return -1;
  return static_cast<int64_t>(offset);
}

}  // namespace

const uint8_t* BytesSent(const flash_codec::Request& request, uint32_t address, uint32_t length) {
  for (uint32_t i = 0; i < request.bufferCount; ++i) {
    const flash_codec::Span& span = request.spans[i];
    const int64_t offset = OffsetInside(span.address, span.length, address, length);
    if (offset >= 0 && request.bytes[i] != nullptr) return request.bytes[i] + offset;
  }
  return nullptr;
}

LentBuffers::~LentBuffers() {
  for (std::vector<uint8_t>& bytes : copies_) {
    if (!bytes.empty()) platform::UnregisterDriverBuffer(bytes.data());
  }
}

bool LentBuffers::Lend(const flash_codec::Request& request) {
  copies_.resize(request.bufferCount);
  addresses_.resize(request.bufferCount);
  for (uint32_t i = 0; i < request.bufferCount; ++i) {
    const flash_codec::Span& span = request.spans[i];
    addresses_[i] = span.address;
    if (span.length == 0) continue;
    copies_[i].assign(span.length, 0);
    if (request.bytes[i] != nullptr) std::copy(request.bytes[i], request.bytes[i] + span.length, copies_[i].begin());
    if (!platform::RegisterDriverBufferAt(copies_[i].data(), span.length, span.address)) {
      copies_[i].clear();
      return false;
    }
  }
  return true;
}

const uint8_t* LentBuffers::Bytes(uint32_t i) const { return copies_[i].empty() ? nullptr : copies_[i].data(); }

const uint8_t* LentBuffers::At(uint32_t address, uint32_t length) const {
  for (size_t i = 0; i < copies_.size(); ++i) {
    const int64_t offset = OffsetInside(addresses_[i], static_cast<uint32_t>(copies_[i].size()), address, length);
    if (offset >= 0 && !copies_[i].empty()) return copies_[i].data() + offset;
  }
  return nullptr;
}

}  // namespace zentrel::flashd
