// Signing keys made by the openssl command, as a maker makes them, and signatures it
// makes (for the seals of programs made before ECDSA, which no tool of ours writes now).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zentrel::testing {

struct KeyFiles {
  std::string privatePem;  // file names
  std::string publicPem;
};

enum class KeyKind { kEcdsaP256, kEd25519 };

// folder/name.pem and folder/name.pub.
::testing::AssertionResult MakeKeyFiles(const std::string& folder, const std::string& name, KeyKind kind,
                                        KeyFiles* keys);

// An Ed25519 signature of the bytes by openssl pkeyutl.
::testing::AssertionResult SignEd25519(const KeyFiles& keys, const std::vector<uint8_t>& message,
                                       std::vector<uint8_t>* signature);

}  // namespace zentrel::testing
