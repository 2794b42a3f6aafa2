// Whether the system trusts the image block of a program file: its seal checked, then
// the system's trusted keys asked. Callable by anything that holds a program's bytes
// (the updater's loader, the flash service), outside any run.
#pragma once

#include <cstdint>
#include <string>

#include "image/seal_check.h"
#include "platform/trust/trusted_keys.h"

namespace zentrel {

struct TrustVerdict {
  enum class Result { kTrusted, kDamaged, kRefused };
  Result result = Result::kTrusted;
  std::string text;  // for kDamaged and kRefused: what the user is told
};

constexpr char kImageDamagedText[] = "Image is damaged";
constexpr char kNotSignedText[] = "This update program is not signed by a trusted key";

// The verdict on a checked program under a trust policy.
TrustVerdict JudgeTrust(const SealCheck& seals, const platform::TrustedKeys& trusted);
// The whole check of a program file's n bytes: the block the loader would take, its seals,
// then the policy.
TrustVerdict CheckProgramTrust(const uint8_t* bytes, size_t n, const platform::TrustedKeys& trusted);

}  // namespace zentrel
