// Ed25519 verification on any key, signature and message, and on a real signature with
// bits of it, of its key or of its message flipped: it never takes a changed one, and
// says what libcrypto says.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/ed25519.h"
#include "crypto/libcrypto_ed25519.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"

namespace {

using namespace zentrel;

template <size_t N>
std::array<uint8_t, N> Take(fuzzing::FuzzInput& input) {
  std::array<uint8_t, N> out{};
  const std::vector<uint8_t> bytes = input.Bytes(N);
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

// Arbitrary bytes: a signature that holds for us holds for libcrypto.
void CheckArbitrary(fuzzing::FuzzInput& input) {
  const ed25519::PublicKey key = Take<32>(input);
  const ed25519::Signature signature = Take<64>(input);
  const std::vector<uint8_t> message = input.Rest();
  if (ed25519::Verify(key, message.data(), message.size(), signature)) {
    FUZZ_CHECK(testing::LibcryptoVerify(key, message.data(), message.size(), signature));
  }
}

// A real signature, then up to two bits flipped across key, signature and message.
void CheckFlipped(fuzzing::FuzzInput& input) {
  const ed25519::Seed seed = Take<32>(input);
  const uint16_t flips[2] = {input.U16(), input.U16()};
  std::vector<uint8_t> message = input.Rest();
  ed25519::PublicKey key = ed25519::PublicKeyOf(seed);
  ed25519::Signature signature = ed25519::Sign(seed, message.data(), message.size());
  FUZZ_CHECK(ed25519::Verify(key, message.data(), message.size(), signature));
  const size_t bits = (key.size() + signature.size() + message.size()) * 8;
  int flipped = 0;
  for (const uint16_t flip : flips) {
    if (flip >= bits) continue;
    ++flipped;
    const size_t byte = flip / 8;
    const uint8_t mask = static_cast<uint8_t>(1 << (flip % 8));
    if (byte < key.size()) {
      key[byte] ^= mask;
    } else if (byte < key.size() + signature.size()) {
      signature[byte - key.size()] ^= mask;
    } else {
      message[byte - key.size() - signature.size()] ^= mask;
    }
  }
  const bool changed = flipped == 1 || (flipped == 2 && flips[0] != flips[1]);  // the same bit twice is none
  const bool ours = ed25519::Verify(key, message.data(), message.size(), signature);
  FUZZ_CHECK(ours == !changed);
  FUZZ_CHECK(ours == testing::LibcryptoVerify(key, message.data(), message.size(), signature));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FuzzInput input(data, size);
  if (input.Bit()) {
    CheckFlipped(input);
  } else {
    CheckArbitrary(input);
  }
  return 0;
}
