// The project's Ed25519 on its own: RFC 8032's test vectors, the keys no signature may
// be taken for, and the one encoding of a point. These run on every system the
// project builds for, so that the same bytes come out wherever a program is signed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/ed25519.h"
#include "crypto/edwards25519.h"
#include "crypto/scalar25519.h"
#include "crypto/sha512.h"
#include "crypto/test_bytes.h"

namespace zentrel::ed25519 {
namespace {

using testing::ArrayFromHex;
using testing::FromHex;
using testing::RandomArray;

struct Vector {
  const char* name;
  const char* seed;
  const char* publicKey;
  const char* message;
  const char* signature;
};

// RFC 8032, section 7.1.
const Vector kVectors[] = {
    {"EmptyMessage", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"OneByte", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TwoBytes", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {"DigestOfAbc", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
};

class RfcVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(RfcVectors, GiveThePublishedKeyAndSignature) {
  const Vector& v = GetParam();
  const Seed seed = ArrayFromHex<32>(v.seed);
  const std::vector<uint8_t> message = FromHex(v.message);
  EXPECT_EQ(PublicKeyOf(seed), ArrayFromHex<32>(v.publicKey));
  const Signature signature = Sign(seed, message.data(), message.size());
  EXPECT_EQ(signature, ArrayFromHex<64>(v.signature));
  EXPECT_TRUE(Verify(ArrayFromHex<32>(v.publicKey), message.data(), message.size(), signature));
}

INSTANTIATE_TEST_SUITE_P(Rfc8032, RfcVectors, ::testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

// RFC 8032's key of its 1023-byte vector with a 1023-byte message of our own (bytes
// 7 i + 3), signed by libcrypto (openssl pkeyutl -sign -rawin): a message of many
// SHA-512 blocks gives the same bytes on every system.
TEST(Ed25519LongMessage, SignsAsLibcryptoDoes) {
  const Seed seed = ArrayFromHex<32>("f5e5767cf153319517630f226876b86c8160cc583bc013744c6bf255f5cc0ee5");
  std::vector<uint8_t> message(1023);
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(7 * i + 3);
  const PublicKey key = PublicKeyOf(seed);
  EXPECT_EQ(key, ArrayFromHex<32>("278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e"));
  const Signature signature = Sign(seed, message.data(), message.size());
  EXPECT_EQ(signature, ArrayFromHex<64>("fbb5917a6059e4d3fd7ffed86740a66431a36225b2f27ac89fc662e625ac4e40"
                                        "6c1b1b1830afd61f89bca731059963c2d48bacf6b1a5868ddbdde90cecc59409"));
  EXPECT_TRUE(Verify(key, message.data(), message.size(), signature));
}

// A key of small order: [k]A vanishes (or nearly), so R = the neutral point and S = 0
// would hold for any message under the plain equation. Every such key is refused.
TEST(Ed25519Refusals, AKeyOfSmallOrderIsRefused) {
  std::vector<PublicKey> keys;
  keys.push_back(ArrayFromHex<32>("0100000000000000000000000000000000000000000000000000000000000000"));  // neutral
  keys.push_back(ArrayFromHex<32>("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"));  // y = -1
  keys.push_back(ArrayFromHex<32>("0000000000000000000000000000000000000000000000000000000000000000"));  // y = 0
  keys.push_back(ArrayFromHex<32>("0000000000000000000000000000000000000000000000000000000000000080"));
  // The points of order 8: [L] P for points P off the prime-order group.
  const crypto::Scalar order = testing::GroupOrder();
  std::mt19937_64 random(8);
  while (keys.size() < 12) {
    const std::array<uint8_t, 32> bytes = RandomArray<32>(random);
    const std::optional<crypto::EdwardsPoint> p = crypto::EdwardsDecode(bytes.data());
    if (!p) continue;
    const crypto::EdwardsPoint torsion = crypto::EdwardsMultiply(*p, order);
    ASSERT_TRUE(crypto::EdwardsHasSmallOrder(torsion));
    keys.push_back(crypto::EdwardsEncode(torsion));
  }
  Signature neutral{};
  neutral[0] = 1;  // R = the neutral point, S = 0
  const uint8_t message[] = "any message at all";
  for (const PublicKey& key : keys) {
    for (size_t length = 0; length < 8; ++length) {
      EXPECT_FALSE(Verify(key, message, length, neutral)) << ::testing::PrintToString(key);
    }
  }
}

TEST(Ed25519Refusals, AKeyThatEncodesNoPointIsRefused) {
  const Seed seed = ArrayFromHex<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const Signature signature = Sign(seed, nullptr, 0);
  std::mt19937_64 random(2);
  int found = 0;
  while (found < 16) {
    const PublicKey key = RandomArray<32>(random);
    if (crypto::EdwardsDecode(key.data())) continue;
    ++found;
    EXPECT_FALSE(Verify(key, nullptr, 0, signature));
  }
}

// The encoding of a point is one: a y at or above p (written as y + p) and a zero x
// with its sign bit set are no points, whatever point the numbers would reduce to.
TEST(EdwardsDecoding, OnlyTheOneEncodingOfAPointDecodes) {
  const crypto::EdwardsPoint base = crypto::EdwardsBasePoint();
  EXPECT_EQ(crypto::EdwardsEncode(base),
            ArrayFromHex<32>("5866666666666666666666666666666666666666666666666666666666666666"));
  for (uint8_t low = 0; low < 19; ++low) {
    // p + low: ed+low ff .. ff 7f, and the same with the sign bit.
    std::array<uint8_t, 32> bytes;
    bytes.fill(0xFF);
    bytes[0] = static_cast<uint8_t>(0xED + low);
    bytes[31] = 0x7F;
    EXPECT_FALSE(crypto::EdwardsDecode(bytes.data())) << int(low);
    bytes[31] = 0xFF;
    EXPECT_FALSE(crypto::EdwardsDecode(bytes.data())) << int(low);
  }
  // y = 1 with the sign bit: x = 0 has no negative.
  EXPECT_FALSE(crypto::EdwardsDecode(
      ArrayFromHex<32>("0100000000000000000000000000000000000000000000000000000000000080").data()));
  // Every point decodes to itself again.
  std::mt19937_64 random(3);
  for (int i = 0; i < 64; ++i) {
    const std::array<uint8_t, 32> bytes = RandomArray<32>(random);
    if (const std::optional<crypto::EdwardsPoint> p = crypto::EdwardsDecode(bytes.data())) {
      EXPECT_EQ(crypto::EdwardsEncode(*p), bytes);
    }
  }
}

TEST(Sha512, TheDigestOfAbc) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(crypto::Sha512::Of(abc, 3),
            ArrayFromHex<64>("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"));
}

}  // namespace
}  // namespace zentrel::ed25519
