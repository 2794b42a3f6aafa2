// Whether the image of an update program is the one its maker built: the seal's digest,
// a block appended behind a genuine one, and ECDSA P-256 signatures against the keys the
// system root trusts; the seals of programs made before (Ed25519) still read. Real keys
// from openssl, real programs from zentrel-combine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "image/marker_scan.h"
#include "image/image_seal.h"
#include "platform/trust/key_files.h"
#include "support/openssl_keys.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;

using testing::KeyFiles;
using testing::KeyKind;

::testing::AssertionResult MakeKeyPair(const std::string& folder, const std::string& name, KeyFiles* keys) {
  return testing::MakeKeyFiles(folder, name, KeyKind::kEcdsaP256, keys);
}

class ImageOriginTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }

  static testing::ProcessResult RunWithDebug(const UpdateWorld& world) {
    UpdateWorld::Launch launch;
    launch.arguments = {"/SILENT"};
    launch.environment["ZENTREL_DEBUG"] = "1";
    return world.Run(launch);
  }
  static void Trust(const UpdateWorld& world, const KeyFiles& keys) {
    fs::create_directories(world.RootDir() + "/trusted-keys");
    fs::copy_file(keys.publicPem, world.RootDir() + "/trusted-keys/maker.pub");
  }
};

// A second block appended to a genuine program: an all-'0' option string (no boot
// block kept) and random bytes with "T!F0" where the signature test looks.
TEST_F(ImageOriginTest, ABlockAppendedToAGenuineProgramIsRefused) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  std::string appended = std::string(kMarkerFirstHalf) + kMarkerSecondHalf + "\r\n" + "Z!SH" + std::string(34, '0');
  std::string payload(world.OriginalRom().size(), '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 7919 + 13) >> 3);
  payload.replace(8, 4, "T!F0");
  appended += payload;
  std::string program = testing::ReadTextFile(world.ProgramPath());
  ASSERT_TRUE(testing::WriteTextFile(world.ProgramPath(), program + appended));
  ::chmod(world.ProgramPath().c_str(), 0755);

  const testing::ProcessResult result = RunWithDebug(world);
  EXPECT_EQ(result.exitStatus, 146) << Described(result);
  EXPECT_NE(result.standardError.find("Image is damaged"), std::string::npos) << Described(result);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
}

// Two bytes of the image swapped: the byte sum holds, the digest does not.
TEST_F(ImageOriginTest, ADamagedImageIsRefusedWhereTheChecksumWouldPass) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  std::string program = testing::ReadTextFile(world.ProgramPath());
  size_t at = program.size() - 0x30000;
  while (at + 1 < program.size() && program[at] == program[at + 1]) ++at;
  ASSERT_LT(at + 1, program.size());
  std::swap(program[at], program[at + 1]);
  ASSERT_TRUE(testing::WriteTextFile(world.ProgramPath(), program));
  ::chmod(world.ProgramPath().c_str(), 0755);

  const testing::ProcessResult result = RunWithDebug(world);
  EXPECT_EQ(result.exitStatus, 146) << Described(result);
  EXPECT_NE(result.standardError.find("Image is damaged"), std::string::npos) << Described(result);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
}

// With the maker's public key in trusted-keys/: its signature is taken, another key's
// or none is refused. Without trusted keys an unsigned program still flashes.
struct SignatureCase {
  const char* name;
  bool trustKeys;
  const char* signer;  // "maker", "other" or none
  int status;
};

class SignedPrograms : public ImageOriginTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(SignedPrograms, FlashOnlyWhatATrustedKeySigned) {
  const SignatureCase& c = GetParam();
  UpdateWorld world("award");
  ASSERT_TRUE(world.Ready());
  KeyFiles maker;
  KeyFiles other;
  ASSERT_TRUE(MakeKeyPair(world.ProgramDir(), "maker", &maker));
  ASSERT_TRUE(MakeKeyPair(world.ProgramDir(), "other", &other));
  std::vector<std::string> combine;
  if (c.signer) combine = {"--sign", std::string(c.signer) == "maker" ? maker.privatePem : other.privatePem};
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "update", {}, combine));
  if (c.trustKeys) Trust(world, maker);

  const testing::ProcessResult result = RunWithDebug(world);
  EXPECT_EQ(result.exitStatus, c.status) << Described(result);
  EXPECT_EQ(world.Programmed(), c.status == 0) << world.Events();
  if (c.status != 0) {
    EXPECT_NE(result.standardError.find("This update program is not signed by a trusted key"), std::string::npos)
        << Described(result);
    EXPECT_TRUE(world.RomUnchanged());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SignedPrograms,
                         ::testing::Values(SignatureCase{"SignedByTheTrustedKey", true, "maker", 0},
                                           SignatureCase{"SignedByAnotherKey", true, "other", 128},
                                           SignatureCase{"Unsigned", true, nullptr, 128},
                                           SignatureCase{"SignedWithoutTrustedKeys", false, "other", 0},
                                           SignatureCase{"UnsignedWithoutTrustedKeys", false, nullptr, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A signature over another image: the key is trusted, the bytes are not the signed ones.
TEST_F(ImageOriginTest, ASignedProgramWithAChangedImageIsDamaged) {
  UpdateWorld world("award");
  ASSERT_TRUE(world.Ready());
  KeyFiles maker;
  ASSERT_TRUE(MakeKeyPair(world.ProgramDir(), "maker", &maker));
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "update", {}, {"--sign", maker.privatePem}));
  Trust(world, maker);
  std::string program = testing::ReadTextFile(world.ProgramPath());
  program[program.size() - 0x20000] ^= 0x01;
  ASSERT_TRUE(testing::WriteTextFile(world.ProgramPath(), program));
  ::chmod(world.ProgramPath().c_str(), 0755);

  const testing::ProcessResult result = RunWithDebug(world);
  EXPECT_EQ(result.exitStatus, 146) << Described(result);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
}

// The program's seal replaced by one of the first version, as programs made before
// carry it: the image's digest alone, and with `signer` an Ed25519 signature over the
// header and the image.
::testing::AssertionResult GiveFirstSeal(const UpdateWorld& world, const KeyFiles* signer) {
  const std::string text = testing::ReadTextFile(world.ProgramPath());
  std::vector<uint8_t> program(text.begin(), text.end());
  const size_t imageSize = static_cast<size_t>(fs::file_size(world.NewImagePath()));
  const size_t marker = program.size() - imageSize - kMarkerLineLength - kHeaderLength;
  if (!DecodeSealEndingAt(program.data(), program.size(), marker)) {
    return ::testing::AssertionFailure() << "no seal in front of the marker";
  }
  ImageSeal first;
  first.version = kFirstSealVersion;
  first.headerLength = kHeaderLength;
  first.imageLength = static_cast<uint32_t>(imageSize);
  first.sha256 = Sha256Of(program.data() + program.size() - imageSize, imageSize);
  if (signer) {
    const std::optional<platform::PublicKey> key =
        platform::PublicKeyFromPem(testing::ReadTextFile(signer->publicPem));
    if (!key) return ::testing::AssertionFailure() << "openssl's Ed25519 public key does not read";
    first.scheme = platform::SignatureScheme::kEd25519;
    first.publicKey = key->bytes;
    std::vector<uint8_t> signature;
    const std::vector<uint8_t> message(program.begin() + static_cast<long>(marker + kMarkerLineLength),
                                       program.end());
    if (auto signedNow = testing::SignEd25519(*signer, message, &signature); !signedNow) return signedNow;
    if (signature.size() != first.signature.size()) return ::testing::AssertionFailure() << "signature size";
    std::copy(signature.begin(), signature.end(), first.signature.begin());
  }
  const std::vector<uint8_t> sealBytes = EncodeSeal(first);
  std::vector<uint8_t> rewritten(program.begin(), program.begin() + static_cast<long>(marker - kSealLength));
  rewritten.insert(rewritten.end(), sealBytes.begin(), sealBytes.end());
  rewritten.insert(rewritten.end(), program.begin() + static_cast<long>(marker), program.end());
  if (!testing::WriteTextFile(world.ProgramPath(),
                              std::string_view(reinterpret_cast<const char*>(rewritten.data()), rewritten.size()))) {
    return ::testing::AssertionFailure() << "cannot write the program";
  }
  ::chmod(world.ProgramPath().c_str(), 0755);
  return ::testing::AssertionSuccess();
}

// Programs made before, with the first seal: an unsigned one flashes as it did; one
// signed with Ed25519 by a trusted key is checked through the system's library, which on
// Windows has no Ed25519 and says so.
TEST_F(ImageOriginTest, TheFirstSealsAreStillRead) {
  UpdateWorld world("award");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  ASSERT_TRUE(GiveFirstSeal(world, nullptr));
  const testing::ProcessResult unsigned_ = RunWithDebug(world);
  EXPECT_EQ(unsigned_.exitStatus, 0) << Described(unsigned_);
  EXPECT_TRUE(world.Programmed()) << world.Events();
}

TEST_F(ImageOriginTest, FirstSealsSignedWithEd25519) {
  UpdateWorld world("award");
  ASSERT_TRUE(world.Ready());
  KeyFiles maker;
  KeyFiles other;
  ASSERT_TRUE(testing::MakeKeyFiles(world.ProgramDir(), "maker", KeyKind::kEd25519, &maker));
  ASSERT_TRUE(testing::MakeKeyFiles(world.ProgramDir(), "other", KeyKind::kEd25519, &other));
  ASSERT_TRUE(world.MakeProgram());
  ASSERT_TRUE(GiveFirstSeal(world, &other));
  Trust(world, maker);
  const testing::ProcessResult byOther = RunWithDebug(world);
  EXPECT_EQ(byOther.exitStatus, 128) << Described(byOther);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();

  ASSERT_TRUE(world.MakeProgram());
  ASSERT_TRUE(GiveFirstSeal(world, &maker));
  const testing::ProcessResult byMaker = RunWithDebug(world);
#ifdef _WIN32
  EXPECT_EQ(byMaker.exitStatus, 128) << Described(byMaker);
  EXPECT_NE(byMaker.standardError.find("signed with Ed25519, which Windows cannot check"), std::string::npos)
      << Described(byMaker);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
#else
  EXPECT_EQ(byMaker.exitStatus, 0) << Described(byMaker);
  EXPECT_TRUE(world.Programmed()) << world.Events();

  // One bit of the signed header changed: the signature over it no longer holds.
  ASSERT_TRUE(world.MakeProgram());
  ASSERT_TRUE(GiveFirstSeal(world, &maker));
  std::string program = testing::ReadTextFile(world.ProgramPath());
  const size_t options = program.size() - fs::file_size(world.NewImagePath()) - kHeaderLength + kHeaderTagLength;
  program[options] ^= 0x01;
  ASSERT_TRUE(testing::WriteTextFile(world.ProgramPath(), program));
  ::chmod(world.ProgramPath().c_str(), 0755);
  const testing::ProcessResult changed = RunWithDebug(world);
  EXPECT_EQ(changed.exitStatus, 146) << Described(changed);
#endif
}

}  // namespace
}  // namespace zentrel::e2e
