// Signatures made and checked through the system's library, held against the openssl
// command's own: ECDSA P-256 with SHA-256 as r||s, and the first seals' Ed25519.
#include "platform/trust/signatures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/openssl_keys.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using Bytes = std::vector<uint8_t>;

class SignaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::MakeKeyFiles(folder_.path(), "ec", testing::KeyKind::kEcdsaP256, &ec_));
    key_ = *SigningKeyFromPem(testing::ReadTextFile(ec_.privatePem));
    public_ = *PublicKeyFromPem(testing::ReadTextFile(ec_.publicPem));
  }
  bool Openssl(const std::vector<std::string>& arguments) {
    testing::ProcessOptions options;
    options.arguments = arguments;
    return testing::RunProcess("/usr/bin/openssl", options).exitStatus == 0;
  }
  // DER of r||s, as the openssl command reads and writes signatures.
  static Bytes Der(const Signature& raw) {
    Bytes der = {0x30, 0};
    for (int half = 0; half < 2; ++half) {
      const uint8_t* value = raw.data() + 32 * half;
      size_t skip = 0;
      while (skip < 31 && value[skip] == 0) ++skip;
      const bool pad = (value[skip] & 0x80) != 0;
      der.push_back(0x02);
      der.push_back(static_cast<uint8_t>(32 - skip + (pad ? 1 : 0)));
      if (pad) der.push_back(0);
      der.insert(der.end(), value + skip, value + 32);
    }
    der[1] = static_cast<uint8_t>(der.size() - 2);
    return der;
  }
  static Signature Raw(const std::string& der) {
    Signature raw{};
    size_t at = 2;
    for (int half = 0; half < 2; ++half) {
      const size_t length = static_cast<uint8_t>(der[at + 1]);
      const size_t start = at + 2;
      for (size_t i = 0; i < length && i < 32; ++i) {
        raw[32 * half + 31 - i] = static_cast<uint8_t>(der[start + length - 1 - i]);
      }
      at = start + length;
    }
    return raw;
  }
  SignatureCheck Check(const PublicKey& key, const Bytes& message, const Signature& signature) {
    std::string reason;
    return CheckSignature(key, message, signature, &reason);
  }

  testing::TempFolder folder_{"zentrel-signatures"};
  testing::KeyFiles ec_;
  SigningKey key_;
  PublicKey public_;
};

TEST_F(SignaturesTest, OursAndOpensslsHoldForEachOther) {
  const std::string text = "the first bytes of a seal";
  const Bytes message(text.begin(), text.end());
  ASSERT_TRUE(testing::WriteTextFile(folder_.path() + "/message", text));
  Signature ours{};
  std::string error;
  ASSERT_TRUE(SignEcdsaP256(key_, message, &ours, &error)) << error;
  EXPECT_EQ(Check(public_, message, ours), SignatureCheck::kHolds);
  const Bytes der = Der(ours);
  ASSERT_TRUE(testing::WriteTextFile(folder_.path() + "/ours.der",
                                     std::string_view(reinterpret_cast<const char*>(der.data()), der.size())));
  EXPECT_TRUE(Openssl({"dgst", "-sha256", "-verify", ec_.publicPem, "-signature", folder_.path() + "/ours.der",
                       folder_.path() + "/message"}));
  ASSERT_TRUE(Openssl({"dgst", "-sha256", "-sign", ec_.privatePem, "-out", folder_.path() + "/theirs.der",
                       folder_.path() + "/message"}));
  EXPECT_EQ(Check(public_, message, Raw(testing::ReadTextFile(folder_.path() + "/theirs.der"))),
            SignatureCheck::kHolds);
}

TEST_F(SignaturesTest, AnyChangedBitFails) {
  const Bytes message(100, 0x5A);
  Signature signature{};
  std::string error;
  ASSERT_TRUE(SignEcdsaP256(key_, message, &signature, &error)) << error;
  for (size_t bit = 0; bit < 8 * signature.size(); bit += 7) {
    Signature changed = signature;
    changed[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_EQ(Check(public_, message, changed), SignatureCheck::kFails) << bit;
  }
  Bytes other = message;
  other[99] ^= 1;
  EXPECT_EQ(Check(public_, other, signature), SignatureCheck::kFails);
  EXPECT_EQ(Check(public_, message, Signature{}), SignatureCheck::kFails);  // r = s = 0
  Signature huge;
  huge.fill(0xFF);  // beyond the group order
  EXPECT_EQ(Check(public_, message, huge), SignatureCheck::kFails);
  testing::KeyFiles otherKeys;
  ASSERT_TRUE(testing::MakeKeyFiles(folder_.path(), "other", testing::KeyKind::kEcdsaP256, &otherKeys));
  EXPECT_EQ(Check(*PublicKeyFromPem(testing::ReadTextFile(otherKeys.publicPem)), message, signature),
            SignatureCheck::kFails);
}

// The first seals' Ed25519 signatures, checked through libcrypto (Windows refuses them:
// the e2e cases of image_origin_test show it under wine).
TEST_F(SignaturesTest, Ed25519IsCheckedWhereTheSystemHasIt) {
  testing::KeyFiles ed;
  ASSERT_TRUE(testing::MakeKeyFiles(folder_.path(), "ed", testing::KeyKind::kEd25519, &ed));
  const PublicKey key = *PublicKeyFromPem(testing::ReadTextFile(ed.publicPem));
  const Bytes message(300, 0x21);
  Bytes made;
  ASSERT_TRUE(testing::SignEd25519(ed, message, &made));
  ASSERT_EQ(made.size(), kSignatureLength);
  Signature signature{};
  std::copy(made.begin(), made.end(), signature.begin());
  std::string reason;
  EXPECT_EQ(CheckSignature(key, message, signature, &reason), SignatureCheck::kHolds);
  signature[10] ^= 0x04;
  EXPECT_EQ(CheckSignature(key, message, signature, &reason), SignatureCheck::kFails);
}

}  // namespace
}  // namespace zentrel::platform
