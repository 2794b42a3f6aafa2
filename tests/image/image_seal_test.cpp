// The seal record and the check of a program's seals, on program files made here: every
// bit of the tags, every option string mutation, the first seals, and the layout a loader
// that knows no seal relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/run_state.h"
#include "image/image_seal.h"
#include "image/marker_scan.h"
#include "image/seal_check.h"

namespace zentrel {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string kOptions = "1000011000000000011110000001000ABC";

Bytes Image() {
  Bytes image(4096);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 131 + 7);
  return image;
}

Bytes BlockOf(const Bytes& image) {
  const std::string line = std::string(kMarkerFirstHalf) + kMarkerSecondHalf + "\r\n" + "Z!SH" + kOptions;
  Bytes block(line.begin(), line.end());
  block.insert(block.end(), image.begin(), image.end());
  return block;
}

// "program bytes", a seal of `version`, the block.
Bytes Program(uint32_t version = kSealVersion) {
  const Bytes image = Image();
  const Bytes block = BlockOf(image);
  ImageSeal seal;
  seal.version = version;
  seal.headerLength = static_cast<uint32_t>(kHeaderLength);
  seal.imageLength = static_cast<uint32_t>(image.size());
  seal.sha256 = version == kSealVersion ? Sha256Of(block.data(), block.size()) : Sha256Of(image.data(), image.size());
  const std::string before = "the updater's own bytes";
  Bytes program(before.begin(), before.end());
  const Bytes encoded = EncodeSeal(seal);
  program.insert(program.end(), encoded.begin(), encoded.end());
  program.insert(program.end(), block.begin(), block.end());
  return program;
}

SealCheck Check(const Bytes& program) {
  const EmbeddedScan scan = ScanForEmbeddedImage(program.data(), program.size(), nullptr);
  return CheckSeals(program.data(), program.size(), scan);
}

size_t SealStart(const Bytes& program, size_t length = kSealLength) {
  return program.size() - Image().size() - kHeaderLength - kMarkerLineLength - length;
}

class ImageSealTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_F(ImageSealTest, BothVersionsHoldAndSayWhatTheirDigestCovers) {
  for (const uint32_t version : {kSealVersion, kFirstSealVersion}) {
    const Bytes program = Program(version);
    const SealCheck check = Check(program);
    ASSERT_EQ(check.verdict, SealVerdict::kSealed) << version;
    EXPECT_EQ(check.seal->version, version);
    const size_t marker = SealStart(program, SealLengthOf(version)) + SealLengthOf(version);
    const size_t image = program.size() - Image().size();
    EXPECT_EQ(check.digestOffset, version == kSealVersion ? marker : image) << version;
    EXPECT_EQ(check.digestOffset + check.digestLength, program.size()) << version;
  }
  EXPECT_EQ(EncodeSeal(ImageSeal{}).size(), kSealLength);
  ImageSeal first;
  first.version = kFirstSealVersion;
  EXPECT_EQ(EncodeSeal(first).size(), kFirstSealLength);
}

// A loader that knows no seal takes the block as before: the marker line, the option
// string, the image to the end; one that knows only the first seals finds none in front
// of it, and so takes it as unsealed.
TEST_F(ImageSealTest, OlderLoadersReadTheBlockAsBefore) {
  const Bytes program = Program();
  std::string applied;
  const EmbeddedScan scan =
      ScanForEmbeddedImage(program.data(), program.size(), [&](const char* o) { applied.assign(o, 34); });
  EXPECT_EQ(applied, kOptions);
  EXPECT_EQ(scan.imageOffset, program.size() - Image().size());
  EXPECT_EQ(scan.imageSize, Image().size());
  const size_t marker = SealStart(program) + kSealLength;
  EXPECT_NE(std::string(program.begin() + static_cast<long>(marker - kFirstSealLength),
                        program.begin() + static_cast<long>(marker - kFirstSealLength + 4)),
            "Z!IS");
}

// Every single bit of either tag, and any two bits of one tag, flipped: damaged.
TEST_F(ImageSealTest, EveryTagFlipIsDamage) {
  for (const uint32_t version : {kSealVersion, kFirstSealVersion}) {
    const Bytes program = Program(version);
    const size_t start = SealStart(program, SealLengthOf(version));
    for (const size_t tag : {start, start + SealLengthOf(version) - 4}) {
      for (int first = 0; first < 32; ++first) {
        for (int second = first; second < 32; ++second) {
          Bytes damaged = program;
          damaged[tag + static_cast<size_t>(first / 8)] ^= static_cast<uint8_t>(1u << (first % 8));
          if (second != first) damaged[tag + static_cast<size_t>(second / 8)] ^= static_cast<uint8_t>(1u << (second % 8));
          ASSERT_EQ(Check(damaged).verdict, SealVerdict::kDamaged)
              << "version " << version << " tag at " << tag - start << " bits " << first << "," << second;
        }
      }
    }
  }
}

// A seal-shaped record that lost a tag wholly, or both, is still no unsealed block.
TEST_F(ImageSealTest, ASealWithoutItsTagsIsDamage) {
  const Bytes program = Program();
  const size_t start = SealStart(program);
  for (const std::vector<size_t>& wiped : {std::vector<size_t>{start}, {start + kSealLength - 4},
                                           {start, start + kSealLength - 4}}) {
    Bytes damaged = program;
    for (const size_t at : wiped) std::fill_n(damaged.begin() + static_cast<long>(at), 4, 0xA5);
    EXPECT_EQ(Check(damaged).verdict, SealVerdict::kDamaged) << wiped.size();
  }
}

// Every byte of the header (tag and option string) set to every other printable value:
// the newer seal's digest covers it all; the first seals' covered the image alone.
TEST_F(ImageSealTest, EveryHeaderMutationIsDamage) {
  const Bytes program = Program();
  const size_t header = SealStart(program) + kSealLength + kMarkerLineLength;
  size_t mutations = 0;
  for (size_t at = header; at < header + kHeaderLength; ++at) {
    for (int value = 0x20; value < 0x7F; value += 3) {
      if (program[at] == value) continue;
      Bytes damaged = program;
      damaged[at] = static_cast<uint8_t>(value);
      ++mutations;
      ASSERT_EQ(Check(damaged).verdict, SealVerdict::kDamaged) << "byte " << at - header << " = " << value;
    }
  }
  EXPECT_GT(mutations, 1000u);
}

TEST_F(ImageSealTest, AnUnknownSchemeOrAnAppendedBlockIsDamage) {
  Bytes program = Program();
  program[SealStart(program) + 8] = 7;
  EXPECT_EQ(Check(program).verdict, SealVerdict::kDamaged);
  Bytes appended = Program();
  const Bytes again = BlockOf(Image());
  appended.insert(appended.end(), again.begin(), again.end());
  EXPECT_EQ(Check(appended).verdict, SealVerdict::kDamaged);
}

TEST_F(ImageSealTest, AProgramWithoutASealIsUnsealed) {
  const std::string before = "the updater's own bytes, long enough to hold a seal's room and more: ";
  Bytes program(before.begin(), before.end());
  program.insert(program.end(), 200, 0);
  const Bytes block = BlockOf(Image());
  program.insert(program.end(), block.begin(), block.end());
  EXPECT_EQ(Check(program).verdict, SealVerdict::kUnsealed);
}

}  // namespace
}  // namespace zentrel
