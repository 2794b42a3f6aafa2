// 32-bit addresses of driver-visible buffers: a range resolves only when it lies wholly
// inside one registered buffer; neighbours are kept apart by a guard gap.
#include "platform/device/driver_address.h"

#include <gtest/gtest.h>

#include <vector>

#include "records/run_state.h"

namespace zentrel::platform {
namespace {

class DriverAddressTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_F(DriverAddressTest, ResolvesExactlyTheRangesInsideOneBuffer) {
  std::vector<uint8_t> bytes(0x1000);
  const uint32_t base = RegisterDriverBuffer(bytes.data(), bytes.size());
  ASSERT_NE(base, 0u);
  struct Case {
    const char* name;
    uint64_t address;  // 64 bits: the edge cases wrap below
    uint32_t length;
    std::ptrdiff_t offset;  // -1: refused
  };
  const Case cases[] = {
      {"the whole buffer", base, 0x1000, 0},
      {"its last byte", base + 0xFFF, 1, 0xFFF},
      {"an empty range at its start", base, 0, 0},
      {"an empty range at its end", base + 0x1000, 0, 0x1000},
      {"one byte too long", base, 0x1001, -1},
      {"straddling the end", base + 0xFFF, 2, -1},
      {"past the end", base + 0x1000, 1, -1},
      {"just before the start", base - 1, 1, -1},
      {"straddling the start", base - 1, 2, -1},
      {"length wrapping the 32-bit space", base + 0x10, 0xFFFFFFF8, -1},
      {"address 0", 0, 0, -1},
      {"the top of the space", 0xFFFFFFFF, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* resolved = ResolveDriverAddress(static_cast<uint32_t>(c.address), c.length);
    if (c.offset < 0) {
      EXPECT_EQ(resolved, nullptr);
    } else {
      EXPECT_EQ(resolved, bytes.data() + c.offset);
    }
  }
  UnregisterDriverBuffer(bytes.data());
  EXPECT_EQ(ResolveDriverAddress(base, 1), nullptr) << "gone with its registration";
}

TEST_F(DriverAddressTest, AnAddressPastOneBufferNeverFallsIntoTheNext) {
  std::vector<std::vector<uint8_t>> buffers(8, std::vector<uint8_t>(0x3000));
  std::vector<uint32_t> addresses;
  for (auto& buffer : buffers) addresses.push_back(RegisterDriverBuffer(buffer.data(), buffer.size()));
  for (size_t i = 0; i < buffers.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(addresses[i], 0u);
    EXPECT_EQ(addresses[i] % 0x1000, 0u) << "page aligned";
    // Every address up to 64 KiB past the end resolves to nothing.
    for (uint32_t past = 0; past < 0x10000; past += 0x100) {
      EXPECT_EQ(ResolveDriverAddress(addresses[i] + 0x3000 + past, 1), nullptr);
    }
    EXPECT_EQ(DriverAddressOf(buffers[i].data() + 0x123), addresses[i] + 0x123);
  }
  for (auto& buffer : buffers) UnregisterDriverBuffer(buffer.data());
}

TEST_F(DriverAddressTest, RegisteringABaseAgainReplacesItsRange) {
  std::vector<uint8_t> bytes(0x2000);
  const uint32_t first = RegisterDriverBuffer(bytes.data(), 0x1000);
  const uint32_t second = RegisterDriverBuffer(bytes.data(), 0x2000);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(ResolveDriverAddress(second, 0x2000), bytes.data());
  if (first != second) {
    EXPECT_EQ(ResolveDriverAddress(first, 1), nullptr);
  }
  UnregisterDriverBuffer(bytes.data());
}

TEST_F(DriverAddressTest, RefusesWhatTheSpaceCannotHold) {
  uint8_t byte = 0;
  EXPECT_EQ(RegisterDriverBuffer(nullptr, 16), 0u);
  EXPECT_EQ(RegisterDriverBuffer(&byte, 0xF0000000u), 0u);
  EXPECT_EQ(DriverAddressOf(&byte), 0u) << "not registered";
  EXPECT_EQ(DriverAddressOf(nullptr), 0u);
}

TEST_F(DriverAddressTest, DriverBufferIsZeroedRegisteredAndReleased) {
  uint32_t address = 0;
  {
    DriverBuffer buffer(100);
    ASSERT_TRUE(buffer.Valid());
    for (size_t i = 0; i < buffer.Length(); ++i) ASSERT_EQ(buffer.Bytes()[i], 0);
    address = DriverAddressOf(buffer.Bytes());
    ASSERT_NE(address, 0u);
    EXPECT_EQ(ResolveDriverAddress(address, 100), buffer.Bytes());

    DriverBuffer moved(std::move(buffer));
    EXPECT_EQ(buffer.Bytes(), nullptr);
    EXPECT_EQ(ResolveDriverAddress(address, 100), moved.Bytes()) << "the registration moves along";
    DriverBuffer assigned;
    assigned = std::move(moved);
    EXPECT_EQ(ResolveDriverAddress(address, 100), assigned.Bytes());
  }
  EXPECT_EQ(ResolveDriverAddress(address, 1), nullptr) << "released with the buffer";

  DriverBuffer empty(0);
  EXPECT_TRUE(empty.Valid());
  EXPECT_EQ(empty.Bytes(), nullptr);
}

TEST_F(DriverAddressTest, DriverBufferReportsMemoryItCannotHave) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator stops the process on an impossible allocation";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator stops the process on an impossible allocation";
#endif
#endif
  DriverBuffer impossible(SIZE_MAX / 2);
  EXPECT_FALSE(impossible.Valid());
  EXPECT_EQ(impossible.Bytes(), nullptr);
}

TEST_F(DriverAddressTest, AddressesOfReleasedBuffersAreNotHandedOutAgainAtOnce) {
  std::vector<uint8_t> first(0x1000);
  std::vector<uint8_t> second(0x1000);
  const uint32_t old = RegisterDriverBuffer(first.data(), first.size());
  UnregisterDriverBuffer(first.data());
  const uint32_t fresh = RegisterDriverBuffer(second.data(), second.size());
  EXPECT_NE(fresh, old) << "a stale address must not reach a new buffer";
  UnregisterDriverBuffer(second.data());
}

}  // namespace
}  // namespace zentrel::platform
