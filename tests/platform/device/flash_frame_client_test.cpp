// The caller's side of a request in frames: the buffers the record names travel with it
// once each, a reply that answers the request writes them back, and one that does not
// (other buffers, a failure, broken bytes) leaves everything of the caller's as it was.
#include "platform/device/flash_frame_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/device/device_table.h"

namespace zentrel::platform {
namespace {

namespace codec = flash_codec;

// A record of 21 words with the given words set.
std::vector<uint8_t> Record(std::initializer_list<std::pair<int, uint32_t>> words) {
  std::vector<uint8_t> record(84, 0);
  for (const auto& [index, value] : words) std::memcpy(record.data() + 4 * index, &value, 4);
  return record;
}

codec::Request Decoded(const std::vector<uint8_t>& frame) {
  codec::Header header{};
  codec::Request request{};
  EXPECT_TRUE(codec::DecodeHeader(frame.data(), static_cast<uint32_t>(frame.size()), &header));
  EXPECT_EQ(header.kind, codec::Kind::Control);
  EXPECT_TRUE(codec::DecodeRequest(frame.data() + codec::kHeaderSize, header.bodyLength, &request));
  return request;
}

// The reply body a driver would send for request, with its buffers filled with fill.
std::vector<uint8_t> ReplyBody(const codec::Request& request, uint8_t fill, const std::vector<uint8_t>& output,
                               std::vector<std::vector<uint8_t>>* keep) {
  codec::Reply reply{};
  reply.succeeded = 1;
  reply.bytesReturned = static_cast<uint32_t>(output.size());
  reply.output = output.data();
  reply.bufferCount = request.bufferCount;
  for (uint32_t i = 0; i < request.bufferCount; ++i) {
    reply.spans[i] = request.spans[i];
    keep->emplace_back(request.spans[i].length, fill);
    reply.bytes[i] = keep->back().data();
  }
  std::vector<uint8_t> frame(codec::ReplyFrameSize(reply));
  EXPECT_EQ(codec::EncodeReply(reply, frame.data(), static_cast<uint32_t>(frame.size())), frame.size());
  return std::vector<uint8_t>(frame.begin() + codec::kHeaderSize, frame.end());
}

// A programming request to the flash service goes as a Program frame: the program part
// first, then the very request a Control frame would carry.
TEST(FlashFrameClient, AProgramGoesBesideItsRequestInAProgramFrame) {
  DriverBuffer image(4096);
  ASSERT_TRUE(image.Valid());
  std::memset(image.Bytes(), 0x3C, image.Length());
  const std::vector<uint8_t> record = Record({{12, DriverAddressOf(image.Bytes())}});
  const std::vector<uint8_t> block(300, 0x77);
  const codec::ProgramPart part{0x4800, static_cast<uint32_t>(block.size()), block.data()};
  OutgoingFlashRequest plain, withProgram;
  ASSERT_TRUE(plain.Build(0x222014, record.data(), 84, 84));
  ASSERT_TRUE(withProgram.Build(0x222014, record.data(), 84, 84, &part));

  const std::vector<uint8_t>& frame = withProgram.Frame();
  codec::Header header{};
  ASSERT_TRUE(codec::DecodeHeader(frame.data(), static_cast<uint32_t>(frame.size()), &header));
  EXPECT_EQ(header.kind, codec::Kind::Program);
  codec::Request request{};
  codec::ProgramPart carried{};
  ASSERT_TRUE(codec::DecodeProgram(frame.data() + codec::kHeaderSize, header.bodyLength, &request, &carried));
  EXPECT_EQ(carried.programFlags, 0x4800u);
  ASSERT_EQ(carried.length, block.size());
  EXPECT_EQ(std::memcmp(carried.bytes, block.data(), block.size()), 0);
  // The request inside is byte for byte the plain frame's body.
  const size_t requestAt = codec::kHeaderSize + codec::kProgramPartSize + block.size();
  ASSERT_EQ(frame.size() - requestAt, plain.Frame().size() - codec::kHeaderSize);
  EXPECT_TRUE(std::equal(frame.begin() + static_cast<long>(requestAt), frame.end(),
                         plain.Frame().begin() + codec::kHeaderSize));
  EXPECT_EQ(Decoded(plain.Frame()).bufferCount, 1u);
}

TEST(FlashFrameClient, EachBufferTheRecordNamesTravelsOnceAndComesBack) {
  DriverBuffer table(64), image(4096), other(16);
  ASSERT_TRUE(table.Valid() && image.Valid() && other.Valid());
  std::memset(image.Bytes(), 0xA5, image.Length());
  const uint32_t tableAt = DriverAddressOf(table.Bytes());
  const uint32_t imageAt = DriverAddressOf(image.Bytes());
  // The image twice (its start and a byte inside), the table once, a word that is no
  // buffer's, and the other buffer not named at all.
  const std::vector<uint8_t> record = Record({{5, tableAt}, {12, imageAt}, {16, imageAt + 100}, {7, 0x1234}});
  OutgoingFlashRequest request;
  ASSERT_TRUE(request.Build(0x222014, record.data(), 84, 84));
  const codec::Request sent = Decoded(request.Frame());
  EXPECT_EQ(sent.code, 0x222014u);
  ASSERT_EQ(sent.bufferCount, 2u);
  EXPECT_EQ(sent.spans[0].address, tableAt);
  EXPECT_EQ(sent.spans[0].length, 64u);
  EXPECT_EQ(sent.spans[1].address, imageAt);
  EXPECT_EQ(sent.spans[1].length, 4096u);
  EXPECT_EQ(std::memcmp(sent.bytes[1], image.Bytes(), 4096), 0);
  EXPECT_EQ(std::memcmp(sent.input, record.data(), 84), 0);

  std::vector<std::vector<uint8_t>> keep;
  const std::vector<uint8_t> output(84, 0x77);
  const std::vector<uint8_t> body = ReplyBody(sent, 0x3C, output, &keep);
  EXPECT_EQ(body.size() + codec::kHeaderSize, request.ReplyRoom()) << "the largest reply fits the room exactly";
  std::vector<uint8_t> out(84, 0);
  uint32_t returned = 0, error = 0;
  ASSERT_TRUE(request.TakeReply(body.data(), static_cast<uint32_t>(body.size()), out.data(), 84, &returned, &error));
  EXPECT_EQ(returned, 84u);
  EXPECT_EQ(out, output);
  EXPECT_EQ(table.Bytes()[63], 0x3C);
  EXPECT_EQ(image.Bytes()[0], 0x3C);
  EXPECT_EQ(other.Bytes()[0], 0) << "a buffer the record does not name is not touched";
}

TEST(FlashFrameClient, AReplyThatDoesNotAnswerTheRequestChangesNothing) {
  DriverBuffer image(256);
  ASSERT_TRUE(image.Valid());
  const uint32_t imageAt = DriverAddressOf(image.Bytes());
  const std::vector<uint8_t> record = Record({{12, imageAt}});
  OutgoingFlashRequest request;
  ASSERT_TRUE(request.Build(0x222010, record.data(), 84, 84));
  const codec::Request sent = Decoded(request.Frame());

  auto with = [&](auto change) {
    codec::Request altered = sent;
    change(altered);
    return altered;
  };
  std::vector<std::vector<uint8_t>> keep;
  const std::vector<uint8_t> output(84, 0x77);
  std::vector<uint8_t> cut = ReplyBody(sent, 0x11, output, &keep);
  cut.pop_back();
  codec::Reply failed{};
  failed.error = 1306;
  failed.bufferCount = 1;
  failed.spans[0] = sent.spans[0];
  std::vector<uint8_t> failure(codec::ReplyFrameSize(failed));
  ASSERT_EQ(codec::EncodeReply(failed, failure.data(), static_cast<uint32_t>(failure.size())), failure.size());
  failure.erase(failure.begin(), failure.begin() + codec::kHeaderSize);

  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    uint32_t error;
  };
  const Case cases[] = {
      {"no buffers", ReplyBody(with([](codec::Request& r) { r.bufferCount = 0; }), 0x11, output, &keep),
       ERROR_GEN_FAILURE},
      {"another address", ReplyBody(with([](codec::Request& r) { r.spans[0].address += 0x1000; }), 0x11, output, &keep),
       ERROR_GEN_FAILURE},
      {"another length", ReplyBody(with([](codec::Request& r) { r.spans[0].length -= 1; }), 0x11, output, &keep),
       ERROR_GEN_FAILURE},
      {"a body cut short", cut, ERROR_GEN_FAILURE},
      {"the driver's failure", failure, 1306},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> out(84, 0);
    uint32_t returned = 5, error = 0;
    EXPECT_FALSE(request.TakeReply(c.body.data(), static_cast<uint32_t>(c.body.size()), out.data(), 84, &returned,
                                   &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(out, std::vector<uint8_t>(84, 0));
    EXPECT_EQ(image.Bytes()[0], 0);
  }
}

TEST(FlashFrameClient, WholeReplyFramesAreToldFromEverythingElse) {
  codec::Reply reply{};
  reply.succeeded = 1;
  std::vector<uint8_t> frame(codec::ReplyFrameSize(reply));
  ASSERT_EQ(codec::EncodeReply(reply, frame.data(), static_cast<uint32_t>(frame.size())), frame.size());
  const uint8_t* body = nullptr;
  uint32_t size = 0;
  EXPECT_TRUE(ReplyFrameBody(frame.data(), static_cast<uint32_t>(frame.size()), &body, &size));
  EXPECT_EQ(body, frame.data() + codec::kHeaderSize);
  EXPECT_EQ(size, frame.size() - codec::kHeaderSize);

  std::vector<uint8_t> longer = frame;
  longer.push_back(0);
  const std::vector<uint8_t> open = FlashOpenFrame();
  ASSERT_EQ(open.size(), codec::kHeaderSize);
  const std::vector<uint8_t>* const notReplies[] = {&longer, &open};
  for (const std::vector<uint8_t>* bytes : notReplies) {
    EXPECT_FALSE(ReplyFrameBody(bytes->data(), static_cast<uint32_t>(bytes->size()), &body, &size));
  }
  EXPECT_FALSE(ReplyFrameBody(frame.data(), 8, &body, &size)) << "a header cut short";
}

}  // namespace
}  // namespace zentrel::platform
