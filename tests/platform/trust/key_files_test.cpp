// Key files as the openssl command writes them, read by their one exact form each; and
// the base64 inside PEM blocks.
#include "platform/trust/key_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/trust/pem_block.h"
#include "platform/trust/signatures.h"
#include "support/openssl_keys.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using Bytes = std::vector<uint8_t>;

class KeyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::MakeKeyFiles(folder_.path(), "ec", testing::KeyKind::kEcdsaP256, &ec_));
    ASSERT_TRUE(testing::MakeKeyFiles(folder_.path(), "ed", testing::KeyKind::kEd25519, &ed_));
  }
  std::string Openssl(const std::vector<std::string>& arguments) {
    testing::ProcessOptions options;
    options.arguments = arguments;
    const testing::ProcessResult run = testing::RunProcess("/usr/bin/openssl", options);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    return run.standardOutput;
  }
  static Bytes Der(const std::string& pem, const char* label) { return PemBlock(pem, label).value_or(Bytes{}); }

  testing::TempFolder folder_{"zentrel-keys"};
  testing::KeyFiles ec_;
  testing::KeyFiles ed_;
};

TEST_F(KeyFilesTest, TheFormsOpensslWritesAreRead) {
  const std::optional<SigningKey> pkcs8 = SigningKeyFromPem(testing::ReadTextFile(ec_.privatePem));
  ASSERT_TRUE(pkcs8);
  const std::string sec1 = Openssl({"ec", "-in", ec_.privatePem});
  ASSERT_NE(sec1.find("BEGIN EC PRIVATE KEY"), std::string::npos);
  const std::optional<SigningKey> traditional = SigningKeyFromPem(sec1);
  ASSERT_TRUE(traditional);
  EXPECT_EQ(traditional->secret, pkcs8->secret);
  EXPECT_EQ(traditional->point, pkcs8->point);
  const std::optional<PublicKey> ec = PublicKeyFromPem(testing::ReadTextFile(ec_.publicPem));
  ASSERT_TRUE(ec);
  EXPECT_EQ(ec->scheme, SignatureScheme::kEcdsaP256Sha256);
  EXPECT_EQ(ec->bytes, Bytes(pkcs8->point.begin(), pkcs8->point.end()));
  EXPECT_TRUE(PublicKeyIsUsable(*ec));
  EXPECT_EQ(SpkiOf(*ec), Der(testing::ReadTextFile(ec_.publicPem), "PUBLIC KEY"));
  EXPECT_EQ(Pkcs8Of(*pkcs8), Der(testing::ReadTextFile(ec_.privatePem), "PRIVATE KEY"));

  const std::optional<PublicKey> ed = PublicKeyFromPem(testing::ReadTextFile(ed_.publicPem));
  ASSERT_TRUE(ed);
  EXPECT_EQ(ed->scheme, SignatureScheme::kEd25519);
  EXPECT_EQ(ed->bytes.size(), kEd25519KeyLength);
  EXPECT_EQ(SpkiOf(*ed), Der(testing::ReadTextFile(ed_.publicPem), "PUBLIC KEY"));
}

TEST_F(KeyFilesTest, OtherFormsAreNoKey) {
  const std::string compressed = Openssl({"ec", "-in", ec_.privatePem, "-pubout", "-conv_form", "compressed"});
  const std::string encrypted =
      Openssl({"pkcs8", "-topk8", "-in", ec_.privatePem, "-passout", "pass:secret", "-v2", "aes-256-cbc"});
  const std::string otherCurve = Openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"});
  EXPECT_FALSE(PublicKeyFromPem(compressed));
  EXPECT_FALSE(SigningKeyFromPem(encrypted));
  EXPECT_FALSE(SigningKeyFromPem(otherCurve));
  EXPECT_FALSE(SigningKeyFromPem(testing::ReadTextFile(ed_.privatePem)));  // Ed25519 signs no new seal
  EXPECT_FALSE(PublicKeyFromPem(testing::ReadTextFile(ec_.privatePem)));
  EXPECT_FALSE(SigningKeyFromPem(testing::ReadTextFile(ec_.publicPem)));
  // Found by the fuzz target: an empty block, whose decoded bytes are none at all.
  EXPECT_FALSE(SigningKeyFromPem("-----BEGIN PRIVATE KEY-----\r\n-----END PRIVATE KEY-----\r\n"));
  EXPECT_FALSE(PublicKeyFromPem("-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n"));
}

// Strictly the one form: every cut, every changed byte of the fixed DER, a byte more.
TEST_F(KeyFilesTest, TheDerFormsAreReadStrictly) {
  for (const auto& [der, fixed, isPublic] :
       {std::tuple{Der(testing::ReadTextFile(ec_.publicPem), "PUBLIC KEY"), size_t{27}, true},
        std::tuple{Der(testing::ReadTextFile(ed_.publicPem), "PUBLIC KEY"), size_t{12}, true},
        std::tuple{Der(testing::ReadTextFile(ec_.privatePem), "PRIVATE KEY"), size_t{36}, false}}) {
    const auto reads = [&](const Bytes& bytes) {
      return isPublic ? PublicKeyFromSpki(bytes).has_value() : SigningKeyFromDer(bytes).has_value();
    };
    ASSERT_TRUE(reads(der));
    for (size_t cut = 0; cut < der.size(); ++cut) EXPECT_FALSE(reads(Bytes(der.begin(), der.begin() + cut))) << cut;
    Bytes longer = der;
    longer.push_back(0);
    EXPECT_FALSE(reads(longer));
    for (size_t at = 0; at < fixed; ++at) {
      Bytes changed = der;
      changed[at] ^= 0x01;
      EXPECT_FALSE(reads(changed)) << at;
    }
  }
}

// A point that is not on the curve is no usable key.
TEST_F(KeyFilesTest, APointOffTheCurveIsNoUsableKey) {
  std::optional<PublicKey> key = PublicKeyFromPem(testing::ReadTextFile(ec_.publicPem));
  ASSERT_TRUE(key);
  key->bytes[64] ^= 0x01;
  EXPECT_FALSE(PublicKeyIsUsable(*key));
}

TEST(Base64, DecodesWhatIsWellFormedOnly) {
  struct Case {
    const char* text;
    std::optional<std::string> decoded;
  };
  const Case cases[] = {
      {"", std::string()},
      {"Wg==", std::string("Z")},
      {"WiE=", std::string("Z!")},
      {"WiFJ", std::string("Z!I")},
      {"Wi\r\nFJ \t", std::string("Z!I")},
      {"Wg", std::nullopt},        // a group cut short without its padding
      {"W===", std::nullopt},      // one character is no byte
      {"Wg==WiE=", std::nullopt},  // nothing after the padding
      {"Wg=", std::nullopt},
      {"Wi-J", std::nullopt},
      {"WiF", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::vector<uint8_t>> got = DecodeBase64(c.text);
    ASSERT_EQ(got.has_value(), c.decoded.has_value()) << c.text;
    if (got) EXPECT_EQ(std::string(got->begin(), got->end()), *c.decoded) << c.text;
  }
}

TEST(PemBlocks, TheLabelledBlockIsFoundAmongOthers) {
  const std::string text =
      "note\r\n-----BEGIN OTHER-----\nAAAA\n-----END OTHER-----\n-----BEGIN PUBLIC KEY-----  \r\nWiFJ\r\n"
      "-----END PUBLIC KEY-----\r\n";
  EXPECT_EQ(PemBlock(text, "PUBLIC KEY"), std::optional<Bytes>(Bytes{'Z', '!', 'I'}));
  EXPECT_FALSE(PemBlock("-----BEGIN PUBLIC KEY-----\nWiFJ\n", "PUBLIC KEY"));  // no END line
  EXPECT_FALSE(PemBlock("-----BEGIN PUBLIC KEY-----\nProc-Type: 4\nWiFJ\n-----END PUBLIC KEY-----\n", "PUBLIC KEY"));
}

}  // namespace
}  // namespace zentrel::platform
