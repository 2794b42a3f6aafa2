// The project's Ed25519 against libcrypto: the same public keys and signatures, each
// accepting the other's, and everything that is not exactly a signature of these bytes
// by this key refused by both.
#include "crypto/ed25519.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/libcrypto_ed25519.h"
#include "crypto/scalar25519.h"
#include "crypto/sha512.h"
#include "crypto/test_bytes.h"

namespace zentrel::ed25519 {
namespace {

using testing::ArrayFromHex;
using testing::RandomArray;
using testing::RandomBytes;

// Random seeds and messages of every length up to a few blocks of SHA-512, and longer
// ones (1023 bytes as in RFC 8032's longest vector): libcrypto says what is right.
TEST(Ed25519AgainstLibcrypto, SameKeysAndSignaturesEachVerifyingTheOther) {
  std::mt19937_64 random(25519);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {1023, 1024, 4096, 65537}) lengths.push_back(n);
  for (const size_t length : lengths) {
    const Seed seed = RandomArray<32>(random);
    const std::vector<uint8_t> message = RandomBytes(random, length);
    const PublicKey key = PublicKeyOf(seed);
    ASSERT_EQ(std::optional<PublicKey>(key), testing::LibcryptoPublicKey(seed)) << "length " << length;
    const Signature ours = Sign(seed, message.data(), message.size());
    ASSERT_EQ(std::optional<Signature>(ours), testing::LibcryptoSign(seed, message.data(), message.size()))
        << "length " << length;
    EXPECT_TRUE(testing::LibcryptoVerify(key, message.data(), message.size(), ours)) << "length " << length;
    EXPECT_TRUE(Verify(key, message.data(), message.size(), ours)) << "length " << length;
  }
}

// Seeds of the extreme forms, where a carry or a reduction mistake shows first.
TEST(Ed25519AgainstLibcrypto, SeedsOfAllZerosAndAllOnes) {
  const uint8_t message[] = {'Z', '!'};
  for (const uint8_t fill : {0x00, 0xFF, 0x80, 0x01}) {
    Seed seed;
    seed.fill(fill);
    EXPECT_EQ(std::optional<PublicKey>(PublicKeyOf(seed)), testing::LibcryptoPublicKey(seed)) << int(fill);
    EXPECT_EQ(std::optional<Signature>(Sign(seed, message, sizeof message)),
              testing::LibcryptoSign(seed, message, sizeof message))
        << int(fill);
  }
}

// One signature, and every single bit flipped in the message (a sample), the
// signature (R and S) and the public key: none of them holds, for us or for libcrypto.
TEST(Ed25519Refusals, AFlippedBitAnywhereIsRefused) {
  std::mt19937_64 random(8032);
  const Seed seed = RandomArray<32>(random);
  const PublicKey key = PublicKeyOf(seed);
  std::vector<uint8_t> message = RandomBytes(random, 200);
  const Signature signature = Sign(seed, message.data(), message.size());
  ASSERT_TRUE(Verify(key, message.data(), message.size(), signature));
  for (size_t bit = 0; bit < message.size() * 8; bit += 7) {
    message[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    EXPECT_FALSE(Verify(key, message.data(), message.size(), signature)) << "message bit " << bit;
    message[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
  }
  for (size_t bit = 0; bit < 512; ++bit) {
    Signature changed = signature;
    changed[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    EXPECT_FALSE(Verify(key, message.data(), message.size(), changed)) << "signature bit " << bit;
    EXPECT_FALSE(testing::LibcryptoVerify(key, message.data(), message.size(), changed)) << "signature bit " << bit;
  }
  for (size_t bit = 0; bit < 256; ++bit) {
    PublicKey changed = key;
    changed[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    EXPECT_FALSE(Verify(changed, message.data(), message.size(), signature)) << "key bit " << bit;
  }
  // A message one byte shorter or longer.
  EXPECT_FALSE(Verify(key, message.data(), message.size() - 1, signature));
  message.push_back(0);
  EXPECT_FALSE(Verify(key, message.data(), message.size(), signature));
}

// S + L satisfies the same equation as S: only S below L is the signature's one form.
TEST(Ed25519Refusals, AnSAtOrAboveTheGroupOrderIsRefused) {
  const crypto::Scalar order = testing::GroupOrder();
  std::mt19937_64 random(1);
  int tried = 0;
  for (int attempt = 0; attempt < 64 && tried < 8; ++attempt) {
    const Seed seed = RandomArray<32>(random);
    const std::vector<uint8_t> message = RandomBytes(random, 40);
    Signature signature = Sign(seed, message.data(), message.size());
    // S + L, when it still fits 256 bits (it does unless S is near 2^256 - L).
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
      const unsigned sum = signature[32 + i] + order[i] + carry;
      signature[32 + i] = static_cast<uint8_t>(sum);
      carry = sum >> 8;
    }
    if (carry) continue;
    ++tried;
    EXPECT_FALSE(Verify(PublicKeyOf(seed), message.data(), message.size(), signature));
    EXPECT_FALSE(testing::LibcryptoVerify(PublicKeyOf(seed), message.data(), message.size(), signature));
  }
  EXPECT_EQ(tried, 8);
  const Seed seed{};
  const PublicKey key = PublicKeyOf(seed);
  Signature signature = Sign(seed, nullptr, 0);
  std::copy(order.begin(), order.end(), signature.begin() + 32);  // S = L exactly
  EXPECT_FALSE(Verify(key, nullptr, 0, signature));
  std::fill(signature.begin() + 32, signature.end(), 0xFF);
  EXPECT_FALSE(Verify(key, nullptr, 0, signature));
}

// SHA-512 against libcrypto's own digest through the project's one-shot and its
// piece-by-piece use, across the padding's block boundaries.
TEST(Sha512, MatchesTheReferenceForEveryLengthAroundTheBlockEdges) {
  std::mt19937_64 random(512);
  for (size_t length = 0; length <= 300; ++length) {
    const std::vector<uint8_t> message = RandomBytes(random, length);
    const crypto::Sha512::Digest whole = crypto::Sha512::Of(message.data(), message.size());
    const std::optional<crypto::Sha512::Digest> reference = testing::LibcryptoSha512(message.data(), message.size());
    ASSERT_EQ(std::optional<crypto::Sha512::Digest>(whole), reference) << "length " << length;
    crypto::Sha512 pieces;
    for (size_t at = 0; at < length;) {
      const size_t take = std::min<size_t>(1 + random() % 70, length - at);
      pieces.Update(message.data() + at, take);
      at += take;
    }
    EXPECT_EQ(pieces.Finish(), whole) << "length " << length;
  }
}

}  // namespace
}  // namespace zentrel::ed25519
