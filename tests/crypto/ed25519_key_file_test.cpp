// Reading Ed25519 key files as libcrypto writes and reads them: a key made on Linux
// gives the same seed and public key here, in the forms files take on the way (CRLF
// line ends, other text around the block, both keys in one file), and whatever is not
// an Ed25519 key in one of the two forms is refused, as libcrypto refuses it.
#include "crypto/ed25519_key_file.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "crypto/libcrypto_ed25519.h"
#include "crypto/pem_block.h"

namespace zentrel::ed25519 {
namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A PEM block of these DER bytes, 64 characters a line as OpenSSL writes them.
std::string Pem(const std::string& label, const std::vector<uint8_t>& der, size_t lineLength = 64) {
  std::string base64(4 * ((der.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), der.data(),
                                      static_cast<int>(der.size()));
  base64.resize(static_cast<size_t>(written));
  std::string out = "-----BEGIN " + label + "-----\n";
  for (size_t at = 0; at < base64.size(); at += lineLength) out += base64.substr(at, lineLength) + "\n";
  return out + "-----END " + label + "-----\n";
}

std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A DER SEQUENCE of these bytes (shorter than 128).
std::vector<uint8_t> Sequence(const std::vector<uint8_t>& body) {
  return Bytes({{0x30, static_cast<uint8_t>(body.size())}, body});
}

class KeyFileTest : public ::testing::Test {
 protected:
  KeyFileTest() {
    std::mt19937_64 random(8410);
    for (uint8_t& b : seed_) b = static_cast<uint8_t>(random());
    publicKey_ = PublicKeyOf(seed_);
    privatePem_ = testing::LibcryptoPrivateKeyPem(seed_);
    publicPem_ = testing::LibcryptoPublicKeyPem(seed_);
  }
  std::vector<uint8_t> SeedBytes() const { return std::vector<uint8_t>(seed_.begin(), seed_.end()); }
  std::vector<uint8_t> PublicBytes() const { return std::vector<uint8_t>(publicKey_.begin(), publicKey_.end()); }

  Seed seed_;
  PublicKey publicKey_;
  std::string privatePem_;
  std::string publicPem_;
};

struct TextCase {
  std::string name;
  std::string text;
  bool read;  // the key is read (and is the fixture's key)
  // libcrypto reads a few forms the standards rule out; those are refused here.
  bool asLibcrypto = true;
};

// Each text read here and by libcrypto: read or refused as the case says, the fixture's
// key when read, and what libcrypto reads from it.
template <typename Key>
void CheckCases(const std::vector<TextCase>& cases, std::optional<Key> (*ours)(std::string_view),
                std::optional<Key> (*theirs)(const std::string&), const Key& expected) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name + "\n" + c.text);
    const std::optional<Key> read = ours(c.text);
    EXPECT_EQ(read.has_value(), c.read);
    if (c.read && read) {
      EXPECT_EQ(*read, expected);
    }
    if (c.asLibcrypto) {
      EXPECT_EQ(read, theirs(c.text));
    }
  }
}

// The DER of the algorithm: SEQUENCE { OID 1.3.101.112 }.
const std::vector<uint8_t> kEd25519Algorithm = {0x30, 0x05, 0x06, 0x03, 0x2B, 0x65, 0x70};
const std::vector<uint8_t> kX25519Algorithm = {0x30, 0x05, 0x06, 0x03, 0x2B, 0x65, 0x6E};

TEST_F(KeyFileTest, PrivateKeysAreReadAsLibcryptoReadsThem) {
  ASSERT_NE(privatePem_.find("-----BEGIN PRIVATE KEY-----"), std::string::npos) << privatePem_;
  const std::string encrypted = testing::LibcryptoEncryptedPrivateKeyPem(seed_);
  ASSERT_NE(encrypted.find("-----BEGIN ENCRYPTED PRIVATE KEY-----"), std::string::npos) << encrypted;
  const std::vector<uint8_t> wrappedSeed = Bytes({{0x04, 0x22, 0x04, 0x20}, SeedBytes()});
  const auto pkcs8 = [](const std::vector<uint8_t>& body) { return Pem("PRIVATE KEY", Sequence(body)); };
  const std::vector<TextCase> cases = {
      {"AsWritten", privatePem_, true},
      {"WithCrLfLineEnds", Replaced(privatePem_, "\n", "\r\n"), true},
      {"WithTextAroundIt", "Maker's signing key\n" + privatePem_ + "kept offline\n", true},
      {"AfterThePublicKeyInOneFile", publicPem_ + privatePem_, true},
      {"WithTrailingBlanks", Replaced(privatePem_, "\n", "  \n"), true},
      {"WithoutTheLastLineEnd", privatePem_.substr(0, privatePem_.size() - 1), true},
      {"WithAttributes", pkcs8(Bytes({{0x02, 0x01, 0x00}, kEd25519Algorithm, wrappedSeed, {0xA0, 0x00}})), true},
      {"SecondVersionWithItsPublicKey",
       pkcs8(Bytes({{0x02, 0x01, 0x01}, kEd25519Algorithm, wrappedSeed, {0x81, 0x21, 0x00}, PublicBytes()})), false},
      {"AnX25519Key", pkcs8(Bytes({{0x02, 0x01, 0x00}, kX25519Algorithm, wrappedSeed})), false},
      {"ParametersAfterTheAlgorithm",
       pkcs8(Bytes({{0x02, 0x01, 0x00}, {0x30, 0x07, 0x06, 0x03, 0x2B, 0x65, 0x70, 0x05, 0x00}, wrappedSeed})),
       false},
      {"ASeedOf31Bytes",
       pkcs8(Bytes({{0x02, 0x01, 0x00}, kEd25519Algorithm, {0x04, 0x21, 0x04, 0x1F},
                    std::vector<uint8_t>(seed_.begin(), seed_.begin() + 31)})),
       false},
      {"VersionThree", pkcs8(Bytes({{0x02, 0x01, 0x03}, kEd25519Algorithm, wrappedSeed})), false, false},
      // (found by fuzzing) libcrypto stops at the broken block; here it is passed over
      {"AfterABrokenBlockOfAnotherKind", Replaced(publicPem_, "\n-----END", "=g\n\r-----END") + privatePem_, true,
       false},
      {"AnotherBlockOnly", publicPem_, false},
      {"EncryptedWithAPassPhrase", encrypted, false},
      {"NoEndLine", privatePem_.substr(0, privatePem_.find("-----END")), false},
      {"AnotherEndLabel", Replaced(privatePem_, "END PRIVATE", "END PUBLIC"), false},
      {"ALineDropped", Replaced(privatePem_, privatePem_.substr(28, 65), ""), false},
      {"ACharacterOutsideBase64", Replaced(privatePem_, "-----\n", "-----\n*"), false},
      {"Empty", "", false},
  };
  CheckCases(cases, SeedFromPem, testing::LibcryptoReadSeed, seed_);
}

TEST_F(KeyFileTest, PublicKeysAreReadAsLibcryptoReadsThem) {
  ASSERT_NE(publicPem_.find("-----BEGIN PUBLIC KEY-----"), std::string::npos) << publicPem_;
  const auto spki = [](const std::vector<uint8_t>& body) { return Pem("PUBLIC KEY", Sequence(body)); };
  const std::vector<TextCase> cases = {
      {"AsWritten", publicPem_, true},
      {"WithCrLfLineEnds", Replaced(publicPem_, "\n", "\r\n"), true},
      {"AfterThePrivateKeyInOneFile", privatePem_ + publicPem_, true},
      {"WithTextAroundIt", "trusted since 2026\r\n" + publicPem_ + "\r\n", true},
      {"AnX25519Key", spki(Bytes({kX25519Algorithm, {0x03, 0x21, 0x00}, PublicBytes()})), false},
      {"ParametersAfterTheAlgorithm",
       spki(Bytes({{0x30, 0x07, 0x06, 0x03, 0x2B, 0x65, 0x70, 0x05, 0x00}, {0x03, 0x21, 0x00}, PublicBytes()})),
       false},
      {"AKeyOf31Bytes",
       spki(Bytes({kEd25519Algorithm, {0x03, 0x20, 0x00}, std::vector<uint8_t>(publicKey_.begin(), publicKey_.end() - 1)})),
       false},
      {"UnusedBitsInTheBitString", spki(Bytes({kEd25519Algorithm, {0x03, 0x21, 0x01}, PublicBytes()})), false,
       false},
      {"APrivateKeyOnly", privatePem_, false},
      {"ALineEndInsideTheBeginLine", Replaced(publicPem_, "BEGIN PUBLIC", "BEGIN\nPUBLIC"), false},
  };
  CheckCases(cases, PublicKeyFromPem, testing::LibcryptoReadPublicKey, publicKey_);
}

// Keys libcrypto makes for any seed read back to that seed and its public key.
TEST(KeyFiles, EveryKeyLibcryptoWritesIsReadBack) {
  std::mt19937_64 random(5958);
  for (int i = 0; i < 64; ++i) {
    Seed seed;
    for (uint8_t& b : seed) b = static_cast<uint8_t>(random());
    EXPECT_EQ(SeedFromPem(testing::LibcryptoPrivateKeyPem(seed)), std::optional<Seed>(seed));
    EXPECT_EQ(PublicKeyFromPem(testing::LibcryptoPublicKeyPem(seed)), std::optional<PublicKey>(PublicKeyOf(seed)));
  }
}

// The DER forms strictly: every length checked, nothing behind the key, the shortest
// length form only.
TEST(KeyFiles, TheDerFormsAreReadStrictly) {
  std::vector<uint8_t> spki = {0x30, 0x2A, 0x30, 0x05, 0x06, 0x03, 0x2B, 0x65, 0x70, 0x03, 0x21, 0x00};
  spki.resize(44, 0x5A);
  ASSERT_TRUE(PublicKeyFromSpki(spki.data(), spki.size()));
  for (size_t cut = 0; cut < spki.size(); ++cut) EXPECT_FALSE(PublicKeyFromSpki(spki.data(), cut)) << cut;
  std::vector<uint8_t> longer = spki;
  longer.push_back(0);
  EXPECT_FALSE(PublicKeyFromSpki(longer.data(), longer.size()));
  std::vector<uint8_t> longForm = {0x30, 0x81, 0x2A};
  longForm.insert(longForm.end(), spki.begin() + 2, spki.end());
  EXPECT_FALSE(PublicKeyFromSpki(longForm.data(), longForm.size()));
  std::vector<uint8_t> indefinite = spki;
  indefinite[1] = 0x80;
  EXPECT_FALSE(PublicKeyFromSpki(indefinite.data(), indefinite.size()));
  for (size_t at = 0; at < 12; ++at) {
    std::vector<uint8_t> changed = spki;
    changed[at] ^= 0x01;
    EXPECT_FALSE(PublicKeyFromSpki(changed.data(), changed.size())) << at;
  }
  EXPECT_FALSE(PublicKeyFromSpki(nullptr, 0));
  EXPECT_FALSE(SeedFromPkcs8(nullptr, 0));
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
      {"Wg", std::nullopt},       // a group cut short without its padding
      {"W===", std::nullopt},     // one character is no byte
      {"Wg==WiE=", std::nullopt}, // nothing after the padding
      {"Wg=", std::nullopt},
      {"Wi-J", std::nullopt},
      {"WiF", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::vector<uint8_t>> got = crypto::DecodeBase64(c.text);
    ASSERT_EQ(got.has_value(), c.decoded.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(std::string(got->begin(), got->end()), *c.decoded) << c.text;
    }
  }
}

}  // namespace
}  // namespace zentrel::ed25519
