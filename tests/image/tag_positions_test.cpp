// The wide search for tag positions must stop exactly where a scan of every 16th byte
// stops, and the parsers built on it must find what such a scan finds.
#include "image/tag_positions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "image/bios_image_parser.h"

namespace zentrel {
namespace {

constexpr TagStarts kTZ{TagStartValue("T!"), TagStartValue("Z!")};
constexpr TagStarts kTUnderscore{TagStartValue("T!"), TagStartValue("_S")};

// The rule as written: every 16th byte from `from`, while four bytes are left.
size_t PlainNext(const std::vector<uint8_t>& bytes, size_t from, TagStarts starts) {
  for (size_t p = from; p + 4 <= bytes.size(); p += 16) {
    const auto start = static_cast<uint16_t>(bytes[p] | bytes[p + 1] << 8);
    if (start == starts.first || start == starts.second) return p;
  }
  return bytes.size();
}

// Every position a scan stops at, from 0 on, by the plain rule and by the search.
std::vector<size_t> PlainStops(const std::vector<uint8_t>& bytes, TagStarts starts) {
  std::vector<size_t> stops;
  for (size_t p = PlainNext(bytes, 0, starts); p + 4 <= bytes.size(); p = PlainNext(bytes, p + 16, starts)) {
    stops.push_back(p);
  }
  return stops;
}

std::vector<size_t> SearchStops(const std::vector<uint8_t>& bytes, TagStarts starts) {
  const ByteReader reader(bytes.data(), bytes.size());
  std::vector<size_t> stops;
  for (size_t p = NextTagPosition(reader, 0, starts); reader.Has(p, 4); p = NextTagPosition(reader, p + 16, starts)) {
    stops.push_back(p);
  }
  return stops;
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

void Put(std::vector<uint8_t>& bytes, size_t at, const char* text) {
  for (size_t k = 0; text[k] != '\0' && at + k < bytes.size(); ++k) bytes[at + k] = static_cast<uint8_t>(text[k]);
}

TEST(TagPositionsTest, StopsWhereThePlainScanStopsForEverySmallSize) {
  for (size_t size = 0; size <= 400; ++size) {
    std::vector<uint8_t> bytes = RandomBytes(size, static_cast<uint32_t>(size));
    std::mt19937 random(static_cast<uint32_t>(size) + 1000);
    // Starts at aligned and unaligned places, of both kinds and of neither.
    for (int k = 0; k < 12 && size > 0; ++k) {
      const char* texts[] = {"T!", "Z!", "_S", "T?", "!T"};
      Put(bytes, random() % size, texts[random() % 5]);
      Put(bytes, (random() % size) & ~size_t{15}, texts[random() % 5]);
    }
    EXPECT_EQ(SearchStops(bytes, kTZ), PlainStops(bytes, kTZ)) << "size " << size;
    EXPECT_EQ(SearchStops(bytes, kTUnderscore), PlainStops(bytes, kTUnderscore)) << "size " << size;
  }
}

TEST(TagPositionsTest, StopsWhereThePlainScanStopsInALargeImage) {
  std::vector<uint8_t> bytes = RandomBytes(0x40000 + 52, 7);
  // Around the edges of the wide rounds, at the last position with four bytes, and
  // unaligned by one byte (not a position).
  for (size_t at : {size_t{0}, size_t{16}, size_t{112}, size_t{128}, size_t{240}, size_t{256}, size_t{4096 + 112},
                    size_t{0x20000}, bytes.size() - 4 - (bytes.size() - 4) % 16}) {
    Put(bytes, at, "T!");
  }
  // One start in each of the eight positions of a wide round, each in a round of its own.
  for (size_t lane = 0; lane < 8; ++lane) Put(bytes, 0x1000 * (lane + 1) + 16 * lane, lane % 2 ? "Z!" : "_S");
  Put(bytes, 0x30001, "Z!");
  Put(bytes, 0x30010, "Z!");
  Put(bytes, 0x3000F, "_S");
  EXPECT_EQ(SearchStops(bytes, kTZ), PlainStops(bytes, kTZ));
  EXPECT_EQ(SearchStops(bytes, kTUnderscore), PlainStops(bytes, kTUnderscore));
  EXPECT_FALSE(PlainStops(bytes, kTZ).empty());
}

TEST(TagPositionsTest, APositionWithFewerThanFourBytesLeftIsNoStop) {
  for (size_t left : {0, 1, 2, 3, 4}) {
    std::vector<uint8_t> bytes(256 + left, 0);
    Put(bytes, 256, "T!");
    const ByteReader reader(bytes.data(), bytes.size());
    const size_t expected = left == 4 ? 256 : bytes.size();
    EXPECT_EQ(NextTagPosition(reader, 0, kTZ), expected) << left << " bytes left";
    EXPECT_EQ(PlainNext(bytes, 0, kTZ), expected) << left << " bytes left";
  }
}

TEST(TagPositionsTest, EveryPositionAStartAndEveryFrom) {
  std::vector<uint8_t> bytes(1000, 0);
  for (size_t p = 0; p < bytes.size(); p += 16) Put(bytes, p, p % 32 ? "Z!" : "T!");
  const ByteReader reader(bytes.data(), bytes.size());
  for (size_t from = 0; from <= bytes.size() + 32; from += 16) {
    EXPECT_EQ(NextTagPosition(reader, from, kTZ), PlainNext(bytes, from, kTZ)) << "from " << from;
    EXPECT_EQ(NextTagPosition(reader, from, kTUnderscore), PlainNext(bytes, from, kTUnderscore)) << "from " << from;
  }
}

TEST(TagPositionsTest, NoBytes) {
  const ByteReader none(nullptr, 0);
  EXPECT_EQ(NextTagPosition(none, 0, kTZ), 0u);
}

// The last "T!FR" at a 16-byte position with four bytes inside: where every layout puts
// its flash module when nothing else in the image moves the scan.
size_t PlainLastFlashModule(const std::vector<uint8_t>& bytes) {
  size_t found = SIZE_MAX;
  for (size_t p = 0; p + 4 <= bytes.size(); p += 16) {
    if (std::memcmp(bytes.data() + p, "T!FR", 4) == 0) found = p;
  }
  return found;
}

TEST(TagPositionsTest, ParsersFindTheFlashModuleThePlainScanFinds) {
  ResetRunState();
  RunOptions.imageLoaded = 1;  // the Phoenix layout scans only a loaded image
  for (uint32_t flags : {0u, 0x08u, 0x10u}) {
    for (uint32_t seed = 0; seed < 12; ++seed) {
      std::mt19937 random(seed * 31 + flags);
      std::vector<uint8_t> bytes = RandomBytes(0x10000 + random() % 0x3000, seed + flags);
      for (int k = 0; k < 6; ++k) {
        Put(bytes, (random() % bytes.size()) & ~size_t{15}, "T!FR");  // found
        Put(bytes, (random() % bytes.size()) | 1, "T!FR");            // unaligned: not found
        Put(bytes, (random() % bytes.size()) & ~size_t{15}, "T!FX");  // a start, not the tag
      }
      if (seed % 3 == 0) Put(bytes, (bytes.size() - 4) & ~size_t{15}, "T!FR");  // the last position
      if (seed % 3 == 1) Put(bytes, bytes.size() - 3 - (bytes.size() - 3) % 16, "T!FR");  // cut short

      auto record = std::make_unique<BiosImage>();
      record->data = bytes.data();
      record->size = static_cast<uint32_t>(bytes.size());
      record->flags = flags;
      ParseBiosImage(*record);
      const size_t expected = PlainLastFlashModule(bytes);
      const uint8_t* expectedPointer = expected == SIZE_MAX ? nullptr : bytes.data() + expected;
      EXPECT_EQ(record->flashModule, expectedPointer) << "flags " << flags << " seed " << seed;
    }
  }
  ResetRunState();
}

}  // namespace
}  // namespace zentrel
