// The seal check looks for seals only where the scan matched a marker line. These tests
// hold that no seal can end anywhere else the marker stands: at a marker the scan's rule
// steps over (after a lone first half, inside the CR LF of a marker line), the bytes before
// it are never a seal's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "records/run_state.h"
#include "image/image_seal.h"
#include "image/marker_scan.h"
#include "image/seal_check.h"

namespace zentrel {
namespace {

std::string Marker() { return std::string(kMarkerFirstHalf) + kMarkerSecondHalf; }
std::string MarkerLine() { return Marker() + "\r\n"; }

std::string SealBytes() {
  ImageSeal seal;
  seal.headerLength = 38;
  seal.imageLength = 5;
  const std::vector<uint8_t> encoded = EncodeSeal(seal);
  return std::string(encoded.begin(), encoded.end());
}

// Every place the marker stands in the bytes where a seal ends straight before it.
std::vector<size_t> SealEndsAtMarkers(const std::string& data) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  std::vector<size_t> ends;
  const std::string marker = Marker();
  for (size_t at = data.find(marker); at != std::string::npos; at = data.find(marker, at + 1)) {
    if (DecodeSealEndingAt(bytes, data.size(), at)) ends.push_back(at);
  }
  return ends;
}

TEST(SealPositions, EverySealBeforeAMarkerIsAtAMarkerTheScanMatched) {
  ResetRunState();
  const std::string seal = SealBytes();
  // A seal straight before each kind of marker: a whole marker line, one hidden behind a
  // lone first half, one in the CR LF of another marker line, one after a cut first half.
  const std::vector<std::string> pieces = {seal + MarkerLine(), seal + kMarkerFirstHalf + MarkerLine(),
                                           Marker() + seal.substr(0, 2) + MarkerLine(), MarkerLine(),
                                           kMarkerFirstHalf, "MO", "Z!IE", seal, "xyz", "\r\n"};
  std::mt19937 random(1729);
  size_t sealsSeen = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string data;
    const int count = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < count; ++k) data += pieces[random() % pieces.size()];
    const std::vector<uint8_t> exact(data.begin(), data.end());
    const EmbeddedScan scan = ScanForEmbeddedImage(exact.data(), exact.size(), nullptr);
    for (const size_t end : SealEndsAtMarkers(data)) {
      ++sealsSeen;
      ASSERT_NE(std::find(scan.markerOffsets.begin(), scan.markerOffsets.end(), end), scan.markerOffsets.end())
          << "a seal ends at " << end << " where the scan matched no marker, round " << round;
    }
  }
  EXPECT_GT(sealsSeen, 1000u);  // the pieces put seals before markers often
}

// A seal before a marker the rule steps over is no seal of a block: the block is the
// later marker's, and the check neither finds the seal nor calls the file damaged.
TEST(SealPositions, AMarkerHiddenBehindAFirstHalfCarriesNoSeal) {
  ResetRunState();
  const std::string data = "program" + SealBytes() + kMarkerFirstHalf + MarkerLine() + "image";
  const std::vector<uint8_t> exact(data.begin(), data.end());
  const EmbeddedScan scan = ScanForEmbeddedImage(exact.data(), exact.size(), nullptr);
  EXPECT_FALSE(scan.markerFound);
  EXPECT_TRUE(SealEndsAtMarkers(data).empty());
  EXPECT_EQ(CheckSeals(exact.data(), exact.size(), scan).verdict, SealVerdict::kUnsealed);
}

}  // namespace
}  // namespace zentrel

namespace zentrel {
namespace {

// The block the flash service is sent: from the seal of the block the loader takes (of
// either version), else from its marker line, else the whole file.
TEST(SealPositions, TheLoadersBlockStartsAtItsSeal) {
  const std::string updater(300, 'u');
  const std::string header = std::string(kHeaderTag) + std::string(kOptionStringLength, '1');
  const std::string line = std::string(kMarkerFirstHalf) + kMarkerSecondHalf + "\r\n";
  const auto sealOf = [&](uint32_t version) {
    ImageSeal seal;
    seal.version = version;
    seal.headerLength = 38;
    seal.imageLength = 5;
    const std::vector<uint8_t> encoded = EncodeSeal(seal);
    return std::string(encoded.begin(), encoded.end());
  };
  struct Case {
    const char* name;
    std::string file;
    size_t start;
  };
  const std::string second = sealOf(kSealVersion) + line + header + "image";
  const Case cases[] = {
      {"sealed", updater + sealOf(kSealVersion) + line + header + "image", updater.size()},
      {"sealed by the first version", updater + sealOf(kFirstSealVersion) + line + header + "image", updater.size()},
      {"unsealed", updater + line + header + "image", updater.size()},
      {"no block: a plain image", std::string(4096, 'i'), 0},
      {"two blocks: the last one's", updater + line + header + "first" + second,
       updater.size() + line.size() + header.size() + 5},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.file.data());
    const EmbeddedScan scan = ScanForEmbeddedImage(bytes, c.file.size(), nullptr);
    EXPECT_EQ(SealedBlockStart(bytes, c.file.size(), scan), c.start) << c.name;
  }
}

}  // namespace
}  // namespace zentrel
