// Whether the image of an update program is the one its maker built: the seal's digest,
// a block appended behind a genuine one, and Ed25519 signatures against the keys the
// system root trusts. Real keys from openssl, real programs from zentrel-combine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "image/marker_scan.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;

// An Ed25519 key pair made by the openssl command, as a maker makes one.
struct KeyPair {
  std::string privatePem;  // file names
  std::string publicPem;
};

::testing::AssertionResult MakeKeyPair(const std::string& folder, const std::string& name, KeyPair* keys) {
  keys->privatePem = folder + "/" + name + ".pem";
  keys->publicPem = folder + "/" + name + ".pub";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"genpkey", "-algorithm", "ed25519", "-out", keys->privatePem},
        std::vector<std::string>{"pkey", "-in", keys->privatePem, "-pubout", "-out", keys->publicPem}}) {
    testing::ProcessOptions options;
    options.arguments = arguments;
    const testing::ProcessResult made = testing::RunProcess("/usr/bin/openssl", options);
    if (!made.exited || made.exitStatus != 0) {
      return ::testing::AssertionFailure() << "openssl " << arguments[0] << ": " << made.standardError << made.error;
    }
  }
  return ::testing::AssertionSuccess();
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
  static void Trust(const UpdateWorld& world, const KeyPair& keys) {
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
  KeyPair maker;
  KeyPair other;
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
  KeyPair maker;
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

}  // namespace
}  // namespace zentrel::e2e
