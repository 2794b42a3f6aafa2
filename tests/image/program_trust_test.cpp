// The trust check as a caller outside a run makes it (the flash service): a program's
// bytes and a trust policy in, a verdict and its words out.
#include "image/program_trust.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/run_state.h"
#include "image/image_seal.h"
#include "image/marker_scan.h"

namespace zentrel {
namespace {

using Bytes = std::vector<uint8_t>;
using platform::TrustedKeys;

// A fixed signing key: the secret 1, whose point is the curve's generator.
platform::SigningKey FixedKey() {
  platform::SigningKey key;
  key.secret[31] = 1;
  const uint8_t generator[65] = {
      0x04, 0x6b, 0x17, 0xd1, 0xf2, 0xe1, 0x2c, 0x42, 0x47, 0xf8, 0xbc, 0xe6, 0xe5, 0x63, 0xa4, 0x40, 0xf2,
      0x77, 0x03, 0x7d, 0x81, 0x2d, 0xeb, 0x33, 0xa0, 0xf4, 0xa1, 0x39, 0x45, 0xd8, 0x98, 0xc2, 0x96, 0x4f,
      0xe3, 0x42, 0xe2, 0xfe, 0x1a, 0x7f, 0x9b, 0x8e, 0xe7, 0xeb, 0x4a, 0x7c, 0x0f, 0x9e, 0x16, 0x2b, 0xce,
      0x33, 0x57, 0x6b, 0x31, 0x5e, 0xce, 0xcb, 0xb6, 0x40, 0x68, 0x37, 0xbf, 0x51, 0xf5};
  std::copy(generator, generator + 65, key.point.begin());
  return key;
}

Bytes Program(bool sign) {
  const std::string line = std::string(kMarkerFirstHalf) + kMarkerSecondHalf + "\r\nZ!SH" + std::string(34, '1');
  Bytes block(line.begin(), line.end());
  block.insert(block.end(), 2048, 0x5A);
  ImageSeal seal;
  seal.headerLength = static_cast<uint32_t>(kHeaderLength);
  seal.imageLength = 2048;
  seal.sha256 = Sha256Of(block.data(), block.size());
  std::string error;
  if (sign) {
    EXPECT_TRUE(SignSeal(&seal, FixedKey(), &error)) << error;
  }
  Bytes program(64, 0x11);
  const Bytes encoded = EncodeSeal(seal);
  program.insert(program.end(), encoded.begin(), encoded.end());
  program.insert(program.end(), block.begin(), block.end());
  return program;
}

TrustedKeys Policy(TrustedKeys::Policy policy, bool withTheKey) {
  TrustedKeys trusted;
  trusted.policy = policy;
  const platform::SigningKey key = FixedKey();
  if (withTheKey) trusted.keys.push_back({platform::SignatureScheme::kEcdsaP256Sha256, {key.point.begin(), key.point.end()}});
  trusted.keys.push_back({platform::SignatureScheme::kEd25519, Bytes(32, 7)});
  if (policy == TrustedKeys::Policy::kRefused) trusted.refusal = "the trusted keys folder /x is a link to nothing";
  return trusted;
}

TEST(ProgramTrust, ThePolicyDecidesOverWhatTheSealHolds) {
  ResetRunState();
  using Result = TrustVerdict::Result;
  struct Case {
    const char* name;
    bool sign;
    bool damage;
    TrustedKeys::Policy policy;
    bool withTheKey;
    Result result;
    const char* text;
  };
  const Case cases[] = {
      {"UnsignedWithoutPolicy", false, false, TrustedKeys::Policy::kNone, false, Result::kTrusted, ""},
      {"SignedWithoutPolicy", true, false, TrustedKeys::Policy::kNone, false, Result::kTrusted, ""},
      {"SignedByTheKey", true, false, TrustedKeys::Policy::kKeys, true, Result::kTrusted, ""},
      {"SignedByAnother", true, false, TrustedKeys::Policy::kKeys, false, Result::kRefused, kNotSignedText},
      {"UnsignedUnderKeys", false, false, TrustedKeys::Policy::kKeys, true, Result::kRefused, kNotSignedText},
      {"SignedUnderARefusedFolder", true, false, TrustedKeys::Policy::kRefused, true, Result::kRefused,
       "No update program is trusted: the trusted keys folder /x is a link to nothing"},
      {"DamagedUnderKeys", true, true, TrustedKeys::Policy::kKeys, true, Result::kDamaged, kImageDamagedText},
      {"DamagedWithoutPolicy", false, true, TrustedKeys::Policy::kNone, false, Result::kDamaged, kImageDamagedText},
  };
  for (const Case& c : cases) {
    Bytes program = Program(c.sign);
    if (c.damage) program[program.size() - 100] ^= 0x01;
    const TrustVerdict verdict = CheckProgramTrust(program.data(), program.size(), Policy(c.policy, c.withTheKey));
    EXPECT_EQ(verdict.result, c.result) << c.name;
    EXPECT_EQ(verdict.text, c.text) << c.name;
  }
}

}  // namespace
}  // namespace zentrel
