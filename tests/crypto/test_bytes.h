// Bytes for the Ed25519 tests: from hex as RFC 8032 prints them, and random ones from a
// seeded generator, so that a failure repeats.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zentrel::testing {

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

template <size_t N>
std::array<uint8_t, N> ArrayFromHex(const std::string& hex) {
  const std::vector<uint8_t> bytes = FromHex(hex);
  std::array<uint8_t, N> out{};
  EXPECT_EQ(bytes.size(), N) << hex;
  std::copy(bytes.begin(), bytes.begin() + std::min(N, bytes.size()), out.begin());
  return out;
}

inline std::vector<uint8_t> RandomBytes(std::mt19937_64& random, size_t length) {
  std::vector<uint8_t> out(length);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

template <size_t N>
std::array<uint8_t, N> RandomArray(std::mt19937_64& random) {
  std::array<uint8_t, N> out;
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// L, the order of the group Ed25519 signs in.
inline std::array<uint8_t, 32> GroupOrder() {
  return ArrayFromHex<32>("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
}

}  // namespace zentrel::testing
