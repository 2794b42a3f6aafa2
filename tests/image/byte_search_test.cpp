// The wide every-position search must find exactly the first offset the plain rule
// finds: the needle compared whole at every byte offset from 0 upwards.
#include "image/byte_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zentrel {
namespace {

// Compares FindFirst with this simple reference search over small, large, shifted and truncated
// inputs. The tests build bytes from fixed random seeds, so a failure repeats, then run both
// searches on the same range and require the same result. The reference tries each offset in turn
// without skipping, and gives no result for null data, an empty needle or one longer than the
// data.
std::optional<size_t> PlainFindFirst(const uint8_t* data, size_t size, std::string_view needle) {
  if (data == nullptr || needle.empty() || needle.size() > size) return std::nullopt;
  for (size_t at = 0; at + needle.size() <= size; ++at) {
    // Counting starts again at each offset, so overlapping beginnings are not missed: for "AB" in
    // "AAB", offset 0 stops at k = 1 and offset 1 reaches 2.
    size_t k = 0;
    while (k < needle.size() && data[at + k] == static_cast<uint8_t>(needle[k])) ++k;
    if (k == needle.size()) return at;
  }
  return std::nullopt;
}

// The set includes a single character, needles whose first and last characters agree, and "aaaa"
// and "abab", which overlap themselves.
const char* const kNeedles[] = {"DEVEL", "BCPSYS", "-lh5-", "*BS1", "*BBSS*", "A", "AB", "aaaa", "abab", "xyzzyx"};

// Bytes of the needle's own characters and a few others, so that partial matches and
// candidates whose first and last bytes agree are common.
std::vector<uint8_t> BytesLike(std::string_view needle, size_t size, std::mt19937& random) {
  // For "A" one byte in three is a match on average. The 0xFF shows whether bytes are compared as
  // unsigned values.
  const std::string alphabet = std::string(needle) + "#\xFF";
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(alphabet[random() % alphabet.size()]);
  return bytes;
}

TEST(ByteSearchTest, FindsWhatThePlainRuleFindsForEverySmallSizeAndStart) {
  for (const char* needle : kNeedles) {
    std::mt19937 random(static_cast<uint32_t>(std::string_view(needle).size()) * 7919);
    for (size_t size = 0; size <= 300; ++size) {
      // The 32 extra bytes leave room for the largest shift, 31. They hold needle characters too,
      // so a match reaching past the given size would show up.
      std::vector<uint8_t> storage = BytesLike(needle, size + 32, random);
      // Every alignment of the first byte within a 32-byte load.
      for (size_t shift : {size_t{0}, size_t{1}, size_t{7}, size_t{31}}) {
        const uint8_t* data = storage.data() + shift;
        EXPECT_EQ(FindFirst(data, size, needle), PlainFindFirst(data, size, needle))
            << needle << " size " << size << " shift " << shift;
      }
    }
  }
}

TEST(ByteSearchTest, FindsANeedlePlacedAroundTheWideRoundsAndAtTheEnd) {
  std::mt19937 random(11);
  for (const char* needle : kNeedles) {
    const std::string_view text(needle);
    std::vector<uint8_t> bytes(4096 + 77);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    // The last offset at which the whole needle fits, ending on the final byte.
    const size_t last = bytes.size() - text.size();
    for (size_t at : {size_t{63}, size_t{64}, size_t{65}, size_t{127}, size_t{128}, size_t{1000}, last - 1, last}) {
      // A fresh copy for each position, or the needle placed before would be found first.
      std::vector<uint8_t> placed = bytes;
      std::copy(text.begin(), text.end(), placed.begin() + static_cast<ptrdiff_t>(at));
      // Compared with the reference and not with the position, because random bytes may hold a
      // short needle such as "A" earlier.
      EXPECT_EQ(FindFirst(placed.data(), placed.size(), needle), PlainFindFirst(placed.data(), placed.size(), needle))
          << needle << " at " << at;
    }
    // Cut short by the end: all but its last byte fit.
    std::vector<uint8_t> cut = bytes;
    // "DEVEL" leaves "DEVE" in the last four bytes. For "A" nothing is copied.
    std::copy(text.begin(), text.end() - 1, cut.end() - static_cast<ptrdiff_t>(text.size() - 1));
    EXPECT_EQ(FindFirst(cut.data(), cut.size(), needle), PlainFindFirst(cut.data(), cut.size(), needle)) << needle;
  }
}

TEST(ByteSearchTest, FindsTheFirstOfManyInALargeImage) {
  std::mt19937 random(3);
  std::vector<uint8_t> bytes(1 << 20);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  // The positions go downwards and earlier markers stay, so each new one becomes the first.
  for (size_t at : {size_t{900000}, size_t{500001}, size_t{123457}}) {
    const std::string_view marker = "BCPSYS";
    std::copy(marker.begin(), marker.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
    EXPECT_EQ(FindFirst(bytes.data(), bytes.size(), marker), PlainFindFirst(bytes.data(), bytes.size(), marker));
  }
  // A fixed expected value, independent of the reference search.
  EXPECT_EQ(FindFirst(bytes.data(), bytes.size(), "BCPSYS"), std::optional<size_t>(123457));
  for (const char* needle : kNeedles) {
    EXPECT_EQ(FindFirst(bytes.data(), bytes.size(), needle), PlainFindFirst(bytes.data(), bytes.size(), needle))
        << needle;
  }
}

TEST(ByteSearchTest, NothingToSearch) {
  const uint8_t bytes[] = {'D', 'E', 'V', 'E', 'L'};
  // The size is not zero, so the null pointer itself has to be checked.
  EXPECT_EQ(FindFirst(nullptr, 5, "DEVEL"), std::nullopt);
  EXPECT_EQ(FindFirst(bytes, 5, ""), std::nullopt);
  EXPECT_EQ(FindFirst(bytes, 4, "DEVEL"), std::nullopt);
  // Needle and data have equal length, which leaves offset 0 as the single candidate.
  EXPECT_EQ(FindFirst(bytes, 5, "DEVEL"), std::optional<size_t>(0));
}

}  // namespace
}  // namespace zentrel
