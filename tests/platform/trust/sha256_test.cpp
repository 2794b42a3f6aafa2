#include "platform/trust/sha256.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <random>
#include <string>
#include <vector>

#include "flash/update_backup.h"

namespace zentrel::platform {
namespace {

Sha256Digest Reference(const uint8_t* bytes, size_t length) {
  Sha256Digest digest{};
  SHA256(bytes, length, digest.data());
  return digest;
}

struct KnownCase {
  const char* name;
  std::string message;
  const char* digest;
};

class Sha256KnownTest : public ::testing::TestWithParam<KnownCase> {};

TEST_P(Sha256KnownTest, GivesThePublishedDigest) {
  const KnownCase& c = GetParam();
  const auto* bytes = reinterpret_cast<const uint8_t*>(c.message.data());
  EXPECT_EQ(Sha256Hex(bytes, c.message.size()), c.digest);
  EXPECT_EQ(Sha256Plain(bytes, c.message.size()), Sha256(bytes, c.message.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256KnownTest,
    ::testing::Values(
        KnownCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        KnownCase{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        KnownCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                  "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        KnownCase{"MillionA", std::string(1000000, 'a'),
                  "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const ::testing::TestParamInfo<KnownCase>& info) { return info.param.name; });

// Every length across the padding's one-or-two-block boundary and several blocks, at
// every alignment of a 16-byte load, and a whole ROM's worth: the wide rounds (where the
// processor has them) and the plain ones against the crypto library's digest.
TEST(Sha256Test, MatchesTheCryptoLibraryForEveryLengthAndAlignment) {
  std::mt19937 random(20270101);
  std::vector<uint8_t> bytes(0x410000 + 16);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  for (size_t alignment = 0; alignment < 16; ++alignment) {
    for (size_t length = 0; length <= 300; ++length) {
      const uint8_t* start = bytes.data() + alignment;
      ASSERT_EQ(Sha256(start, length), Reference(start, length)) << "length " << length << " at +" << alignment;
      ASSERT_EQ(Sha256Plain(start, length), Reference(start, length)) << "length " << length << " at +" << alignment;
    }
  }
  const size_t whole = bytes.size() - 16 - 7;
  EXPECT_EQ(Sha256(bytes.data() + 3, whole), Reference(bytes.data() + 3, whole));
  EXPECT_EQ(Sha256Plain(bytes.data() + 3, whole), Reference(bytes.data() + 3, whole));
}

// Two ranges digested side by side: lengths on both sides of the padding's boundaries,
// one range ending blocks before the other (either first), overlapping ranges and one
// range twice, each digest against the crypto library's.
TEST(Sha256Test, APairGivesEachRangeItsOwnDigest) {
  std::mt19937 random(20270104);
  std::vector<uint8_t> bytes(0x410000 + 128);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  const size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 4096 + 3, 0x410000};
  for (const size_t firstLength : lengths) {
    for (const size_t secondLength : lengths) {
      const uint8_t* first = bytes.data() + 5;
      const uint8_t* second = bytes.data() + (firstLength % 64) + 17;
      const std::array<Sha256Digest, 2> pair = Sha256Pair(first, firstLength, second, secondLength);
      ASSERT_EQ(pair[0], Reference(first, firstLength)) << firstLength << " beside " << secondLength;
      ASSERT_EQ(pair[1], Reference(second, secondLength)) << secondLength << " beside " << firstLength;
    }
  }
  const std::array<Sha256Digest, 2> same = Sha256Pair(bytes.data(), 4096, bytes.data(), 4096);
  EXPECT_EQ(same[0], Reference(bytes.data(), 4096));
  EXPECT_EQ(same[1], same[0]);
}

// Two ranges digested as one message, split at every place around the block and padding
// boundaries, against the crypto library's digest of the two joined in memory.
TEST(Sha256Test, TwoRangesJoinedGiveTheDigestOfTheirJoinedBytes) {
  std::mt19937 random(20270105);
  std::vector<uint8_t> bytes(0x10000 + 256);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  const size_t lengths[] = {0, 1, 8, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 0x10000};
  for (const size_t firstLength : lengths) {
    for (const size_t secondLength : lengths) {
      const uint8_t* first = bytes.data() + 3;
      const uint8_t* second = bytes.data() + 200;
      std::vector<uint8_t> joined(first, first + firstLength);
      joined.insert(joined.end(), second, second + secondLength);
      ASSERT_EQ(Sha256Joined(first, firstLength, second, secondLength), Reference(joined.data(), joined.size()))
          << firstLength << " then " << secondLength;
    }
  }
}

}  // namespace
}  // namespace zentrel::platform
