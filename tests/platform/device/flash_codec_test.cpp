// The flash codec: requests and replies survive the trip byte for byte, and every body
// that is cut short, runs on, or names buffers a driver must not be lent is refused.
#include "platform/device/flash_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zentrel::flash_codec {
namespace {

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  return bytes;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> Encoded(const Request& request) {
  std::vector<uint8_t> frame(RequestFrameSize(request));
  if (frame.empty() || EncodeRequest(request, frame.data(), static_cast<uint32_t>(frame.size())) != frame.size())
    return {};
  return frame;
}

TEST(FlashCodec, ARequestWithItsBuffersDecodesAsItWasSent) {
  const std::vector<uint8_t> record(84, 0x11);
  const std::vector<uint8_t> image(65 * 65536 + 2 * 1024 * 1024, 0x5A);
  const std::vector<uint8_t> table(65 * 4, 0x01);
  Request request{};
  request.code = 0x222014;
  request.inSize = 84;
  request.outSize = 84;
  request.input = record.data();
  request.bufferCount = 3;
  request.spans[0] = {0x10000000, static_cast<uint32_t>(image.size()), Direction::In};
  request.bytes[0] = image.data();
  request.spans[1] = {0x20000000, static_cast<uint32_t>(table.size()), Direction::InOut};
  request.bytes[1] = table.data();
  request.spans[2] = {0x30000000, 4096, Direction::Out};  // travels back only
  const std::vector<uint8_t> frame = Encoded(request);
  ASSERT_EQ(frame.size(), kHeaderSize + 16 + 3 * kSpanSize + 84 + image.size() + table.size());

  Header header{};
  ASSERT_TRUE(DecodeHeader(frame.data(), static_cast<uint32_t>(frame.size()), &header));
  EXPECT_EQ(header.kind, Kind::Control);
  ASSERT_EQ(header.bodyLength, frame.size() - kHeaderSize);
  Request decoded{};
  ASSERT_TRUE(DecodeRequest(frame.data() + kHeaderSize, header.bodyLength, &decoded));
  EXPECT_EQ(decoded.code, 0x222014u);
  EXPECT_EQ(decoded.bufferCount, 3u);
  EXPECT_EQ(std::memcmp(decoded.input, record.data(), 84), 0);
  EXPECT_EQ(std::memcmp(decoded.bytes[0], image.data(), image.size()), 0);
  EXPECT_EQ(std::memcmp(decoded.bytes[1], table.data(), table.size()), 0);
  EXPECT_EQ(decoded.bytes[2], nullptr);
  EXPECT_EQ(decoded.spans[2].length, 4096u);
  EXPECT_EQ(decoded.spans[2].direction, Direction::Out);
}

TEST(FlashCodec, AReplyCarriesItsOutputOnlyWhenTheRequestSucceeded) {
  const std::vector<uint8_t> record(84, 0x22);
  const std::vector<uint8_t> rom(4096, 0x33);
  Reply reply{};
  reply.succeeded = 1;
  reply.bytesReturned = 84;
  reply.output = record.data();
  reply.bufferCount = 1;
  reply.spans[0] = {0x10000000, 4096, Direction::InOut};
  reply.bytes[0] = rom.data();
  std::vector<uint8_t> frame(ReplyFrameSize(reply));
  ASSERT_EQ(EncodeReply(reply, frame.data(), static_cast<uint32_t>(frame.size())), frame.size());
  Reply decoded{};
  ASSERT_TRUE(DecodeReply(frame.data() + kHeaderSize, static_cast<uint32_t>(frame.size() - kHeaderSize), &decoded));
  EXPECT_EQ(decoded.bytesReturned, 84u);
  EXPECT_EQ(std::memcmp(decoded.bytes[0], rom.data(), rom.size()), 0);

  reply.succeeded = 0;
  reply.error = 5;
  std::vector<uint8_t> refused(ReplyFrameSize(reply));
  ASSERT_EQ(refused.size(), kHeaderSize + 16 + kSpanSize) << "a refusal sends no bytes back";
  ASSERT_EQ(EncodeReply(reply, refused.data(), static_cast<uint32_t>(refused.size())), refused.size());
  ASSERT_TRUE(DecodeReply(refused.data() + kHeaderSize, static_cast<uint32_t>(refused.size() - kHeaderSize), &decoded));
  EXPECT_EQ(decoded.succeeded, 0u);
  EXPECT_EQ(decoded.error, 5u);
  EXPECT_EQ(decoded.bytes[0], nullptr);
}

TEST(FlashCodec, EncodingRefusesWhatItCannotCarry) {
  const std::vector<uint8_t> record(8, 0);
  Request request{};
  request.inSize = 8;
  request.input = record.data();
  std::vector<uint8_t> room(256);
  EXPECT_EQ(EncodeRequest(request, room.data(), 10), 0u) << "a room too small";
  request.bufferCount = 1;
  request.spans[0] = {0x10000000, 16, Direction::In};
  request.bytes[0] = nullptr;
  EXPECT_EQ(EncodeRequest(request, room.data(), static_cast<uint32_t>(room.size())), 0u) << "bytes missing";
  request.bufferCount = kMaxBuffers + 1;
  EXPECT_EQ(RequestFrameSize(request), 0u);
  request.bufferCount = 1;
  request.spans[0].length = kMaxBufferSize + 1;
  EXPECT_EQ(RequestFrameSize(request), 0u);
  request.inSize = kMaxRecordSize + 1;
  request.spans[0].length = 16;
  EXPECT_EQ(RequestFrameSize(request), 0u);
}

TEST(FlashCodec, MalformedBodiesAreRefused) {
  const std::vector<uint8_t> record = Words({0xAAAAAAAA});
  const std::vector<uint8_t> buffer = Words({1, 2});
  // code, inSize, outSize, count; then spans, the record and each inbound buffer.
  const std::vector<uint8_t> good =
      Joined(Joined(Joined(Words({0x222010, 4, 4, 1}), Words({0x10000000, 8, 3})), record), buffer);
  Request request{};
  ASSERT_TRUE(DecodeRequest(good.data(), static_cast<uint32_t>(good.size()), &request));

  struct Case {
    const char* name;
    std::vector<uint8_t> body;
  };
  std::vector<uint8_t> runsOn = good;
  runsOn.push_back(0);
  const std::vector<Case> cases = {
      {"cut in the fields", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"cut in the buffer", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"a byte left over", runsOn},
      {"nine buffers", Words({0x222010, 0, 0, 9})},
      {"a record too long", Words({0x222010, kMaxRecordSize + 1, 0, 0})},
      {"a reply too long", Words({0x222010, 0, kMaxRecordSize + 1, 0})},
      {"address 0", Joined(Joined(Words({0x222010, 0, 0, 1}), Words({0, 8, 3})), buffer)},
      {"an unknown direction", Joined(Joined(Words({0x222010, 0, 0, 1}), Words({0x10000000, 8, 4})), buffer)},
      {"past 4 GiB", Joined(Words({0x222010, 0, 0, 1}), Words({0xFFFFFFF0, 0x20, 2}))},
      {"a buffer too long", Words({0x222010, 0, 0, 1, 0x10000000, kMaxBufferSize + 1, 2})},
      {"overlapping buffers", Words({0x222010, 0, 0, 2, 0x10000000, 0x100, 2, 0x100000F0, 0x10, 2})},
      {"the same address twice", Words({0x222010, 0, 0, 2, 0x10000000, 0, 2, 0x10000000, 0, 2})},
  };
  for (const Case& c : cases) {
    Request decoded{};
    EXPECT_FALSE(DecodeRequest(c.body.data(), static_cast<uint32_t>(c.body.size()), &decoded)) << c.name;
  }
  Reply reply{};
  const std::vector<uint8_t> failedWithBytes = Words({0, 5, 4, 0, 0});
  EXPECT_FALSE(DecodeReply(failedWithBytes.data(), static_cast<uint32_t>(failedWithBytes.size()), &reply));
  const std::vector<uint8_t> notABool = Words({2, 0, 0, 0});
  EXPECT_FALSE(DecodeReply(notABool.data(), static_cast<uint32_t>(notABool.size()), &reply));
}

TEST(FlashCodec, AProgrammingRequestCarriesItsProgramBesideItsRecord) {
  const std::vector<uint8_t> record(84, 0x22);
  const std::vector<uint8_t> image(4096, 0x5A);
  const std::vector<uint8_t> block(3000, 0x77);
  Request request{};
  request.code = 0x222014;
  request.inSize = 84;
  request.outSize = 84;
  request.input = record.data();
  request.bufferCount = 1;
  request.spans[0] = {0x10000000, static_cast<uint32_t>(image.size()), Direction::InOut};
  request.bytes[0] = image.data();
  const ProgramPart program{0x4800, static_cast<uint32_t>(block.size()), block.data()};
  std::vector<uint8_t> frame(ProgramFrameSize(request, program));
  ASSERT_EQ(frame.size(), RequestFrameSize(request) + kProgramPartSize + block.size());
  ASSERT_EQ(EncodeProgram(request, program, frame.data(), static_cast<uint32_t>(frame.size())), frame.size());

  Header header{};
  ASSERT_TRUE(DecodeHeader(frame.data(), static_cast<uint32_t>(frame.size()), &header));
  EXPECT_EQ(header.kind, Kind::Program);
  Request decoded{};
  ProgramPart carried{};
  const uint8_t* body = frame.data() + kHeaderSize;
  ASSERT_TRUE(DecodeProgram(body, header.bodyLength, &decoded, &carried));
  EXPECT_EQ(carried.programFlags, 0x4800u);
  ASSERT_EQ(carried.length, block.size());
  EXPECT_EQ(std::memcmp(carried.bytes, block.data(), block.size()), 0);
  EXPECT_EQ(decoded.code, 0x222014u);
  ASSERT_EQ(decoded.bufferCount, 1u);
  EXPECT_EQ(std::memcmp(decoded.bytes[0], image.data(), image.size()), 0);
  EXPECT_EQ(std::memcmp(decoded.input, record.data(), 84), 0);

  // Bodies that do not hold a whole program part and a whole request are refused: the
  // part cut short, a length past the body or past the limit, a request cut or run on.
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
  };
  std::vector<uint8_t> whole(body, body + header.bodyLength);
  std::vector<uint8_t> runsOn = whole;
  runsOn.push_back(0);
  std::vector<uint8_t> pastTheBody = whole;
  pastTheBody[4] = 0xFF;
  pastTheBody[5] = 0xFF;
  std::vector<uint8_t> pastTheLimit = Joined(Words({0, kMaxProgramBlockSize + 1}), std::vector<uint8_t>(16, 0));
  const std::vector<Case> cases = {
      {"the part cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 6)},
      {"no request after the block", std::vector<uint8_t>(whole.begin(), whole.begin() + kProgramPartSize + 3000)},
      {"the request cut", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
      {"a byte left over", runsOn},
      {"a length past the body", pastTheBody},
      {"a length past the limit", pastTheLimit},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(DecodeProgram(c.body.data(), static_cast<uint32_t>(c.body.size()), &decoded, &carried)) << c.name;
  }
  // A block past the limit is not encoded at all.
  const ProgramPart tooLong{0, kMaxProgramBlockSize + 1, block.data()};
  EXPECT_EQ(ProgramFrameSize(request, tooLong), 0u);
  const ProgramPart missing{0, 16, nullptr};
  EXPECT_EQ(EncodeProgram(request, missing, frame.data(), static_cast<uint32_t>(frame.size())), 0u);
}

TEST(FlashCodec, HeadersAreOursOrRefused) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {Words({kMagic, 1, 0, 0}), true},
      {Words({kMagic, 2, 100, 0}), true},
      {Words({kMagic, 3, kMaxBodySize, 0}), true},
      {Words({kMagic, 1, 4, 0}), false},  // an open has no body
      {Words({kMagic, 5, 0, 0}), false},
      {Words({kMagic + 1, 2, 0, 0}), false},
      {Words({kMagic, 2, kMaxBodySize + 1, 0}), false},
      // A program frame may bring a program's block beside the largest request.
      {Words({kMagic, 4, kMaxProgramBodySize, 0}), true},
      {Words({kMagic, 4, kMaxProgramBodySize + 1, 0}), false},
      {Words({kMagic, 2, 0, 1}), false},
      {Words({kMagic, 2, 0}), false},
  };
  for (const Case& c : cases) {
    Header header{};
    EXPECT_EQ(DecodeHeader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &header), c.accepted)
        << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace zentrel::flash_codec
