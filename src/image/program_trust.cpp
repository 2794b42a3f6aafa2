#include "image/program_trust.h"

#include <algorithm>

#include "image/marker_scan.h"

namespace zentrel {
namespace {

TrustVerdict Refused(std::string text) { return {TrustVerdict::Result::kRefused, std::move(text)}; }

bool SignedByOneOf(const SealCheck& seals, const std::vector<platform::PublicKey>& keys) {
  if (seals.verdict != SealVerdict::kSealed || !seals.seal || !seals.seal->IsSigned()) return false;
  const platform::PublicKey signer = seals.seal->Key();
  return std::find(keys.begin(), keys.end(), signer) != keys.end();
}

}  // namespace

TrustVerdict JudgeTrust(const SealCheck& seals, const platform::TrustedKeys& trusted) {
  if (seals.verdict == SealVerdict::kDamaged) return {TrustVerdict::Result::kDamaged, kImageDamagedText};
  if (seals.verdict == SealVerdict::kUncheckable) {
    return Refused("This update program cannot be checked: " + seals.reason);
  }
  switch (trusted.policy) {
    case platform::TrustedKeys::Policy::kNone: return {};
    case platform::TrustedKeys::Policy::kRefused:
      return Refused("No update program is trusted: " + trusted.refusal);
    case platform::TrustedKeys::Policy::kKeys: break;
  }
  if (!SignedByOneOf(seals, trusted.keys)) return Refused(kNotSignedText);
  return {};
}

TrustVerdict CheckProgramTrust(const uint8_t* bytes, size_t n, const platform::TrustedKeys& trusted) {
  const EmbeddedScan scan = ScanForEmbeddedImage(bytes, n, nullptr);
  return JudgeTrust(CheckSeals(bytes, n, scan), trusted);
}

}  // namespace zentrel
