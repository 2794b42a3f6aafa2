// The flash codec's decoders over any bytes: the first byte picks a request, a reply or
// a program body, the rest is the body. Whatever decodes encodes back to the very same frame, and
// no decoded pointer lies outside the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/device/flash_codec.h"
#include "support/fuzz_check.h"

namespace {

namespace codec = zentrel::flash_codec;

// The offset is tested before the subtraction, so size - offset can't wrap, and no end pointer is
// formed that might lie past the input. With size 10 and offset 8, length 3 fails (3 <= 2) and
// length 2 passes.
bool Inside(const uint8_t* pointer, uint32_t length, const uint8_t* begin, size_t size) {
  // A null pointer stands for a part that is absent, so it may only claim zero bytes.
  if (pointer == nullptr) return length == 0;
  if (pointer < begin) return false;
  const size_t offset = static_cast<size_t>(pointer - begin);
  return offset <= size && length <= size - offset;
}

void CheckFrame(const std::vector<uint8_t>& frame, uint32_t written, codec::Kind kind, const uint8_t* body,
                size_t size) {
  // The size function and the encoder must agree on the length, since the caller sized the frame
  // by one and filled it by the other.
  FUZZ_CHECK(written == frame.size());
  codec::Header header{};
  FUZZ_CHECK(codec::DecodeHeader(frame.data(), static_cast<uint32_t>(frame.size()), &header));
  FUZZ_CHECK(header.kind == kind && header.bodyLength == size);
  FUZZ_CHECK(std::memcmp(frame.data() + codec::kHeaderSize, body, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > codec::kMaxProgramBodySize) return 0;
  const uint8_t* body = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  codec::Header header{};
  (void)codec::DecodeHeader(body, length, &header);
  // The low two bits choose: 2 is a program body, 1 and 3 a reply, 0 a request. So 0x06 goes here,
  // 0x07 to the reply and 0x04 to the request.
  if ((data[0] & 3) == 2) {
    codec::Request request{};
    codec::ProgramPart program{};
    if (!codec::DecodeProgram(body, length, &request, &program)) return 0;
    FUZZ_CHECK(Inside(program.bytes, program.length, body, length));
    FUZZ_CHECK(Inside(request.input, request.inSize, body, length));
    for (uint32_t i = 0; i < request.bufferCount; ++i) {
      // A span may state a length while its bytes are null; the length then counts as 0, so that
      // Inside's rule for null pointers holds.
      FUZZ_CHECK(Inside(request.bytes[i], request.bytes[i] ? request.spans[i].length : 0, body, length));
    }
    std::vector<uint8_t> frame(codec::ProgramFrameSize(request, program));
    // The encoder runs as an argument, so it has filled the frame by the time CheckFrame reads it
    // through its reference.
    CheckFrame(frame, codec::EncodeProgram(request, program, frame.data(), static_cast<uint32_t>(frame.size())),
               codec::Kind::Program, body, length);
  } else if (data[0] & 1) {
    codec::Reply reply{};
    if (!codec::DecodeReply(body, length, &reply)) return 0;
    FUZZ_CHECK(Inside(reply.output, reply.bytesReturned, body, length));
    for (uint32_t i = 0; i < reply.bufferCount; ++i) {
      FUZZ_CHECK(Inside(reply.bytes[i], reply.bytes[i] ? reply.spans[i].length : 0, body, length));
    }
    std::vector<uint8_t> frame(codec::ReplyFrameSize(reply));
    CheckFrame(frame, codec::EncodeReply(reply, frame.data(), static_cast<uint32_t>(frame.size())), codec::Kind::Reply,
               body, length);
  } else {
    codec::Request request{};
    if (!codec::DecodeRequest(body, length, &request)) return 0;
    FUZZ_CHECK(Inside(request.input, request.inSize, body, length));
    for (uint32_t i = 0; i < request.bufferCount; ++i) {
      FUZZ_CHECK(Inside(request.bytes[i], request.bytes[i] ? request.spans[i].length : 0, body, length));
    }
    std::vector<uint8_t> frame(codec::RequestFrameSize(request));
    CheckFrame(frame, codec::EncodeRequest(request, frame.data(), static_cast<uint32_t>(frame.size())),
               codec::Kind::Control, body, length);
  }
  return 0;
}
