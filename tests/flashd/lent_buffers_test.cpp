// A client's buffers as the service holds them: a range is found only when it lies
// wholly inside one buffer that brought bytes, whatever addresses and lengths the
// client names (they are the client's to choose).
#include "flashd/lent_buffers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zentrel::flashd {
namespace {

namespace codec = flash_codec;

TEST(LentBuffers, ARangeIsFoundOnlyWhollyInsideABufferThatBroughtBytes) {
  std::vector<uint8_t> image(0x100), table(0x20);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
  codec::Request request{};
  request.bufferCount = 3;
  request.spans[0] = {0x40001000, 0x100, codec::Direction::InOut};
  request.bytes[0] = image.data();
  request.spans[1] = {0x40021000, 0x20, codec::Direction::In};
  request.bytes[1] = table.data();
  request.spans[2] = {0x40041000, 0x40, codec::Direction::Out};  // brought nothing
  request.bytes[2] = nullptr;

  struct Case {
    const char* name;
    uint32_t address;
    uint32_t length;
    const uint8_t* found;
  };
  const Case cases[] = {
      {"the whole buffer", 0x40001000, 0x100, image.data()},
      {"inside", 0x40001010, 0x10, image.data() + 0x10},
      {"ending at its end", 0x400010F0, 0x10, image.data() + 0xF0},
      {"empty at its end", 0x40001100, 0, image.data() + 0x100},
      {"one byte past its end", 0x400010F0, 0x11, nullptr},
      {"starting before it", 0x40000FFF, 0x10, nullptr},
      {"a length that wraps", 0x40001010, 0xFFFFFFFF, nullptr},
      {"an address that wraps", 0xFFFFFFF0, 0x20, nullptr},
      {"across two buffers", 0x400010F0, 0x20000, nullptr},
      {"the other buffer", 0x40021004, 4, table.data() + 4},
      {"a buffer that brought nothing", 0x40041000, 4, nullptr},
      {"no buffer's", 0x40061000, 1, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(BytesSent(request, c.address, c.length), c.found) << c.name;

  // Lent, the same rules hold over the copies, and they hold what was sent.
  LentBuffers lent;
  ASSERT_TRUE(lent.Lend(request));
  const uint8_t* copy = lent.At(0x40001010, 0x10);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, image.data() + 0x10) << "a copy, not the frame's bytes";
  EXPECT_EQ(copy[0], 0x10);
  EXPECT_EQ(lent.At(0x400010F0, 0x11), nullptr);
  EXPECT_EQ(lent.At(0x40001010, 0xFFFFFFFF), nullptr);
  EXPECT_NE(lent.At(0x40041000, 0x40), nullptr) << "an outbound buffer is lent for the driver to fill";
}

}  // namespace
}  // namespace zentrel::flashd
