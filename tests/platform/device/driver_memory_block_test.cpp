// The memory of the buffers lent to the driver: zero-filled and whole at every size,
// the large ones (the image buffer, the ROM copy) as well as the small, and given back.
#include "platform/device/driver_memory_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zentrel::platform {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Whether any mapping of this process covers address (Linux's own list of them).
bool Mapped(const void* address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  const auto at = reinterpret_cast<uintptr_t>(address);
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    uintptr_t begin = 0;
    uintptr_t end = 0;
    char dash = 0;
    fields >> std::hex >> begin >> dash >> end;
    if (at >= begin && at < end) return true;
  }
  return false;
}

TEST(DriverMemoryBlockTest, EverySizeIsZeroFilledWritableAndDistinct) {
  // Around the size where a buffer leaves the heap for a mapping of its own, and the
  // sizes of a small and of the largest ROM's image buffer.
  const std::vector<size_t> sizes = {0, 1, 4096, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 3, 6 * kMiB + 12345,
                                     65 * 0x10000 + 2 * kMiB, 16 * kMiB};
  std::vector<uint8_t*> blocks;
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    auto* bytes = static_cast<uint8_t*>(AllocateDriverMemory(size));
    ASSERT_NE(bytes, nullptr);
    const size_t length = size ? size : 1;
    // Zero wherever a read may look first: both ends, and a byte in every page.
    for (size_t i = 0; i < length; i += 4093) ASSERT_EQ(bytes[i], 0) << i;
    ASSERT_EQ(bytes[length - 1], 0);
    std::memset(bytes, 0xA5, length);
    ASSERT_EQ(bytes[length - 1], 0xA5);
    blocks.push_back(bytes);
  }
  // No two buffers share a byte: each keeps what was written into it.
  for (size_t i = 0; i < blocks.size(); ++i) {
    const size_t length = sizes[i] ? sizes[i] : 1;
    EXPECT_EQ(blocks[i][0], 0xA5) << sizes[i];
    EXPECT_EQ(blocks[i][length - 1], 0xA5) << sizes[i];
    FreeDriverMemory(blocks[i]);
  }
  FreeDriverMemory(nullptr);
}

TEST(DriverMemoryBlockTest, ALargeBufferIsGivenBackWhole) {
  // Freed twice in a run (the ROM copy read again, the General page destroyed): the
  // memory must leave the process, or every load would keep megabytes more.
  for (size_t size : {4 * kMiB, 6 * kMiB + 12345}) {
    SCOPED_TRACE(size);
    auto* bytes = static_cast<uint8_t*>(AllocateDriverMemory(size));
    ASSERT_NE(bytes, nullptr);
    bytes[size - 1] = 1;
    uint8_t* middle = bytes + size / 2;
    FreeDriverMemory(bytes);
    // A heap allocator may keep the pages; a mapping of its own must be gone.
    if (reinterpret_cast<uintptr_t>(bytes) % (2 * kMiB) == 0) {
      EXPECT_FALSE(Mapped(middle));
    }
  }
}

}  // namespace
}  // namespace zentrel::platform
