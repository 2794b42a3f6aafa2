#include "image/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "records/run_state.h"

namespace zentrel {
namespace {

struct ChecksumCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint32_t expected;
};

class ChecksumTest : public ::testing::TestWithParam<ChecksumCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(ChecksumTest, SumsEveryByteModulo65536) {
  std::vector<uint8_t> bytes = GetParam().bytes;
  BiosImage record;
  record.data = bytes.empty() ? nullptr : bytes.data();
  record.size = static_cast<uint32_t>(bytes.size());
  record.checksum = 0xDEADBEEF;  // must be replaced, not added to
  EXPECT_EQ(ComputeChecksum(record), 1);
  EXPECT_EQ(record.checksum, GetParam().expected);
}

std::vector<uint8_t> Ascending(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Records, ChecksumTest,
    ::testing::Values(ChecksumCase{"Empty", {}, 0}, ChecksumCase{"Ff256", std::vector<uint8_t>(256, 0xFF), 0xFF00},
                      // 258 * 255 = 65790 wraps at 65536 to 254.
                      ChecksumCase{"Ff258", std::vector<uint8_t>(258, 0xFF), 254},
                      ChecksumCase{"BytesAreUnsigned", {0x80, 0x80, 0x01}, 0x101},
                      // 4096 * (0 + ... + 255) = 4096 * 32640, a multiple of 65536.
                      ChecksumCase{"WrapsManyTimes", Ascending(1 << 20), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChecksumRangeTest, OnlySizeBytesCount) {
  ResetRunState();
  std::vector<uint8_t> bytes = {1, 2, 3, 100};
  BiosImage record;
  record.data = bytes.data();
  record.size = 3;
  ComputeChecksum(record);
  EXPECT_EQ(record.checksum, 6u);
}

}  // namespace
}  // namespace zentrel

namespace zentrel {
namespace {

// The wide sum must give what adding one byte at a time gives, for every length and
// start within a wide load, and for images far longer than a 16-bit sum holds.
uint16_t PlainSum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<uint16_t>(sum);
}

TEST(ChecksumEquivalenceTest, WideSumEqualsByteByByteSum) {
  std::mt19937 random(5);
  std::vector<uint8_t> bytes(1000);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  for (size_t start = 0; start < 33; ++start) {
    for (size_t size = 0; size + start <= bytes.size(); size += 1 + size / 16) {
      EXPECT_EQ(SumBytes(bytes.data() + start, size), PlainSum(bytes.data() + start, size))
          << "start " << start << " size " << size;
    }
  }
}

TEST(ChecksumEquivalenceTest, LargestBytesOverManyMegabytes) {
  // 17 MiB of 0xFF: more than a 32-bit sum of bytes holds before it wraps.
  const std::vector<uint8_t> bytes((17u << 20) + 5, 0xFF);
  const uint64_t exact = static_cast<uint64_t>(bytes.size()) * 0xFF;
  EXPECT_EQ(SumBytes(bytes.data(), bytes.size()), static_cast<uint16_t>(exact));
  EXPECT_EQ(SumBytes(bytes.data(), bytes.size()), PlainSum(bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace zentrel
