// The ROM's digest is taken once a run and stands only for the bytes it was taken of.
#include "image/rom_digest.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <vector>

#include "records/run_state.h"
#include "records/bios_image.h"

namespace zentrel {
namespace {

platform::Sha256Digest Reference(const std::vector<uint8_t>& bytes) {
  platform::Sha256Digest digest{};
  SHA256(bytes.data(), bytes.size(), digest.data());
  return digest;
}

class RomDigestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    rom.assign(0x10000, 0);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 7);
    RomInfo.data = rom.data();
    RomInfo.size = static_cast<uint32_t>(rom.size());
  }
  void TearDown() override { ResetRunState(); }

  std::vector<uint8_t> rom;
};

TEST_F(RomDigestTest, IsWantedUntilNotedAndThenServedAsNoted) {
  EXPECT_EQ(RomBytesWithoutDigest().data(), rom.data());
  EXPECT_EQ(RomBytesWithoutDigest().size(), rom.size());
  NoteRomDigest(Reference(rom));
  EXPECT_TRUE(RomBytesWithoutDigest().empty());
  EXPECT_EQ(DigestOfRom(), Reference(rom));
}

TEST_F(RomDigestTest, IsTakenWhenNobodyNotedIt) {
  EXPECT_EQ(DigestOfRom(), Reference(rom));
  EXPECT_TRUE(RomBytesWithoutDigest().empty());  // kept once taken
}

// A digest noted for other bytes, or forgotten as the copy is read anew, never stands
// for the bytes RomInfo names now.
TEST_F(RomDigestTest, StandsOnlyForTheBytesItWasTakenOf) {
  NoteRomDigest(Reference(rom));
  std::vector<uint8_t> other(rom.size(), 0x5A);
  RomInfo.data = other.data();
  EXPECT_EQ(RomBytesWithoutDigest().data(), other.data());
  EXPECT_EQ(DigestOfRom(), Reference(other));

  RomInfo.size = 0x8000;  // the same address, fewer bytes
  other.resize(0x8000);
  EXPECT_EQ(DigestOfRom(), Reference(other));

  ForgetRomDigest();  // read anew into the same buffer
  other.assign(0x8000, 0xA5);
  EXPECT_EQ(DigestOfRom(), Reference(other));
}

TEST_F(RomDigestTest, NoRomNoDigestWanted) {
  RomInfo.data = nullptr;
  EXPECT_TRUE(RomBytesWithoutDigest().empty());
  NoteRomDigest(Reference(rom));
  EXPECT_EQ(RomDigest.data, nullptr);
  RomInfo.data = rom.data();
  RomInfo.size = 0;
  EXPECT_TRUE(RomBytesWithoutDigest().empty());
}

}  // namespace
}  // namespace zentrel
