#include "image/marker_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "records/run_state.h"

namespace zentrel {
namespace {

// The marker is put together from its halves here too.
std::string Marker() { return std::string(kMarkerFirstHalf) + kMarkerSecondHalf; }
// Ten bytes: two halves of four, then CR LF. The expected offsets below count on this, as in p +
// 10 for an image with no header.
std::string MarkerLine() { return Marker() + "\r\n"; }
std::string Options(char fill) { return std::string(kOptionStringLength, fill); }
// With MarkerLine() in front, a block comes to 48 bytes: 10 for the line, 4 for the tag and 34 for
// the option string. That is the 48 in the expected offsets, and the options begin 14 bytes into
// the block.
std::string Header(char fill) { return std::string(kHeaderTag) + Options(fill); }

// Keeps the callback's findings next to the returned result, because the scan reports headers only
// through the callback. Offsets are stored rather than pointers, so that scans of different
// buffers can be compared.
struct Scan {
  EmbeddedScan result;
  std::vector<size_t> optionOffsets;  // where each applied option string began
};

// The rule as written, one position at a time: the oracle for the fast scan.
Scan PlainScan(const uint8_t* bytes, size_t n) {
  Scan scan;
  scan.result.imageSize = n;
  auto at = [&](size_t i, const char* text, size_t length) {
    if (i > n || n - i < length) return false;
    for (size_t k = 0; k < length; ++k) {
      if (bytes[i + k] != static_cast<uint8_t>(text[k])) return false;
    }
    return true;
  };
  for (size_t i = 0; i < n; ++i) {
    if (!at(i, kMarkerFirstHalf, 4)) continue;
    i += 4;
    if (!at(i, kMarkerSecondHalf, 4)) continue;
    scan.result.markerOffsets.push_back(i - 4);
    i += 6;
    scan.result.markerFound = true;
    if (i > n) {
      scan.result.imageOffset = n;
      scan.result.imageSize = 0;
      continue;
    }
    const size_t left = n - i;
    const bool tagStarts = left > 0 && at(i, kHeaderTag, left < 4 ? left : 4);
    if (tagStarts && left < kHeaderLength) {
      scan.result.imageOffset = n;
      scan.result.imageSize = 0;
    } else if (tagStarts) {
      scan.optionOffsets.push_back(i + 4);
      scan.result.imageOffset = i + 38;
      scan.result.imageSize = n - i - 38;
    } else {
      scan.result.imageOffset = i;
      scan.result.imageSize = n - i;
    }
  }
  return scan;
}

Scan FastScan(const std::string& data) {
  Scan scan;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  scan.result = ScanForEmbeddedImage(bytes, data.size(), [&](const char* options) {
    // The subtraction is valid only because the callback gets a pointer into the scanned buffer
    // itself. A scan that handed out a copy of the options would break these offsets.
    scan.optionOffsets.push_back(static_cast<size_t>(reinterpret_cast<const uint8_t*>(options) - bytes));
  });
  return scan;
}

// One input with its expected outcome. optionOffsets is empty where no whole header occurs, even
// if a marker was found.
struct ScanCase {
  const char* name;
  std::string data;
  bool markerFound;
  size_t imageOffset;
  size_t imageSize;
  std::vector<size_t> optionOffsets;
};

// Expected values are written as sums of the parts in front. For two blocks, p + 48 + 5 + 48 is
// the program, the first block, "first" and the second block; the second option string begins 14
// bytes into that second block.
std::vector<ScanCase> Cases() {
  const std::string program = "ELF-program-bytes";  // 17 bytes
  const std::string image = "IMAGE-BYTES";           // 11 bytes
  const size_t p = program.size();
  return {
      {"plain file", "no block in here at all", false, 0, 23, {}},
      {"empty file", "", false, 0, 0, {}},
      {"one block with header", program + MarkerLine() + Header('1') + image, true, p + 48, image.size(), {p + 14}},
      {"marker line without header: CR LF may be anything",
       program + Marker() + "xy" + image, true, p + 10, image.size(), {}},
      {"two blocks: the later gives the image, both headers applied",
       program + MarkerLine() + Header('1') + "first" + MarkerLine() + Header('0') + image, true,
       p + 48 + 5 + 48, image.size(), {p + 14, p + 48 + 5 + 14}},
      {"first half straight before a whole marker hides it",
       program + kMarkerFirstHalf + MarkerLine() + Header('1') + image, false, 0, p + 4 + 48 + image.size(), {}},
      {"lone first half then a marker later",
       program + kMarkerFirstHalf + "x" + MarkerLine() + image, true, p + 5 + 10, image.size(), {}},
      {"marker at the very start", MarkerLine() + Header('1') + image, true, 48, image.size(), {14}},
      {"block with an empty image", program + MarkerLine() + Header('1'), true, p + 48, 0, {p + 14}},
      {"marker line ends the data", program + MarkerLine(), true, p + 10, 0, {}},
      {"marker without CR LF: line cut short", program + Marker(), true, p + 8, 0, {}},
      {"marker with one byte of CR LF: cut short", program + Marker() + "\r", true, p + 9, 0, {}},
      {"header cut short: option string partly read",
       program + MarkerLine() + Header('1').substr(0, 20), true, p + 30, 0, {}},
      {"header tag cut short", program + MarkerLine() + "Z!", true, p + 12, 0, {}},
      {"cut-short header after a whole block replaces it",
       MarkerLine() + Header('1') + image + MarkerLine() + "Z!SH11", true, 48 + 11 + 16, 0, {14}},
      {"second half alone is nothing", program + kMarkerSecondHalf + image, false, 0, p + 4 + image.size(), {}},
      {"marker inside the image of a block also counts",
       MarkerLine() + "abc" + MarkerLine() + "def", true, 23, 3, {}},
  };
}

class MarkerScanCases : public ::testing::TestWithParam<ScanCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

// Pins the fast scan to the hand-made numbers, so that a mistake shared by both scans would still
// show up.
TEST_P(MarkerScanCases, FindsTheImageAndAppliesEveryHeader) {
  const ScanCase& c = GetParam();
  const Scan fast = FastScan(c.data);
  EXPECT_EQ(fast.result.markerFound, c.markerFound);
  EXPECT_EQ(fast.result.imageOffset, c.imageOffset);
  EXPECT_EQ(fast.result.imageSize, c.imageSize);
  EXPECT_EQ(fast.optionOffsets, c.optionOffsets);
  // The image never reaches past the bytes scanned.
  EXPECT_LE(fast.result.imageOffset + fast.result.imageSize, c.data.size());
}

TEST_P(MarkerScanCases, AgreesWithThePlainRule) {
  const ScanCase& c = GetParam();
  const Scan plain = PlainScan(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size());
  const Scan fast = FastScan(c.data);
  EXPECT_EQ(fast.result.markerFound, plain.result.markerFound);
  EXPECT_EQ(fast.result.imageOffset, plain.result.imageOffset);
  EXPECT_EQ(fast.result.imageSize, plain.result.imageSize);
  EXPECT_EQ(fast.optionOffsets, plain.optionOffsets);
  EXPECT_EQ(fast.result.markerOffsets, plain.result.markerOffsets);
}

INSTANTIATE_TEST_SUITE_P(Scan, MarkerScanCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ScanCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c) {
                             // Test names may hold only letters, digits and underscores, so "plain
                             // file" becomes "plain_file". The cast is needed because isalnum is
                             // undefined for negative char values. Two case names that differ only
                             // in punctuation would clash here.
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name;
                         });

// Random data built from marker pieces, so that halves, overlaps and cut-off ends
// are frequent: the fast scan must find exactly what the plain rule finds.
TEST(MarkerScan, AgreesWithThePlainRuleOnPiecesOfMarkers) {
  ResetRunState();
  const std::vector<std::string> pieces = {kMarkerFirstHalf, kMarkerSecondHalf, MarkerLine(), Header('1'),
                                           "Z!SH", "M", "MO", "MOR", "\r\n", "x", "AINEM", "MMORV"};
  std::mt19937 random(20240601);
  for (int round = 0; round < 4000; ++round) {
    std::string data;
    const int count = static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) data += pieces[random() % pieces.size()];
    if (random() % 3 == 0 && !data.empty()) data.resize(random() % data.size());
    const Scan plain = PlainScan(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    const Scan fast = FastScan(data);
    ASSERT_EQ(fast.result.markerFound, plain.result.markerFound) << data;
    ASSERT_EQ(fast.result.imageOffset, plain.result.imageOffset) << data;
    ASSERT_EQ(fast.result.imageSize, plain.result.imageSize) << data;
    ASSERT_EQ(fast.optionOffsets, plain.optionOffsets) << data;
    ASSERT_EQ(fast.result.markerOffsets, plain.result.markerOffsets) << data;
  }
}

// Long data, so that the wide compares of the scan run, with pieces of markers at
// every alignment, the halves' first bytes frequent, and ends cut anywhere.
TEST(MarkerScan, AgreesWithThePlainRuleOnLongData) {
  ResetRunState();
  const std::vector<std::string> pieces = {kMarkerFirstHalf, MarkerLine(), Header('1'), MarkerLine() + "Z!",
                                           "MO", "M", std::string(kMarkerFirstHalf) + MarkerLine()};
  std::mt19937 random(7);
  for (int round = 0; round < 600; ++round) {
    std::string data(64 + random() % 4096, '\0');
    for (char& c : data) c = "MOxRV\r"[random() % 6];
    const int count = static_cast<int>(random() % 6);
    for (int k = 0; k < count; ++k) {
      const std::string& piece = pieces[random() % pieces.size()];
      const size_t at = random() % data.size();
      data.replace(at, std::min(piece.size(), data.size() - at), piece.substr(0, data.size() - at));
    }
    // Copied into an allocation of exactly its size: a read past the end is caught.
    const std::vector<uint8_t> exact(data.begin(), data.end());
    const Scan plain = PlainScan(exact.data(), exact.size());
    Scan fast;
    fast.result = ScanForEmbeddedImage(exact.data(), exact.size(), [&](const char* options) {
      fast.optionOffsets.push_back(static_cast<size_t>(reinterpret_cast<const uint8_t*>(options) - exact.data()));
    });
    ASSERT_EQ(fast.result.markerFound, plain.result.markerFound) << round;
    ASSERT_EQ(fast.result.imageOffset, plain.result.imageOffset) << round;
    ASSERT_EQ(fast.result.imageSize, plain.result.imageSize) << round;
    ASSERT_EQ(fast.optionOffsets, plain.optionOffsets) << round;
    ASSERT_EQ(fast.result.markerOffsets, plain.result.markerOffsets) << round;
  }
}

// Bytes just past the data may hold the rest of a marker or header (an earlier load
// left them in the buffer): they must never count.
TEST(MarkerScan, IgnoresBytesBeyondTheData) {
  ResetRunState();
  const std::string whole = "prog" + MarkerLine() + Header('1') + "image";
  // The buffer stays whole while n grows, so the bytes after n are the true continuation. At n =
  // 11 the last byte of the marker sits just past the end and must not complete it.
  for (size_t n = 4; n <= whole.size(); ++n) {
    int applied = 0;
    const EmbeddedScan scan = ScanForEmbeddedImage(reinterpret_cast<const uint8_t*>(whole.data()), n,
                                                   [&](const char*) { ++applied; });
    ASSERT_LE(scan.imageOffset + scan.imageSize, n) << n;
    // The header is whole from n = 52: 4 for "prog", 10 for the line and 38 for the header. At n =
    // 51 one option byte is outside and nothing may be applied.
    EXPECT_EQ(applied, n >= 4 + 48 ? 1 : 0) << n;
    // The marker alone is enough, without its CR LF: 4 + 8 = 12.
    EXPECT_EQ(scan.markerFound, n >= 12) << n;
  }
}

}  // namespace
}  // namespace zentrel
