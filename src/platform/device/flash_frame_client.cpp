#include "platform/device/flash_frame_client.h"

#include <algorithm>
#include <cstring>

#include "platform/device/device_table.h"

namespace zentrel::platform {
namespace {

namespace codec = flash_codec;

// The registered buffers the record's aligned 32-bit words point into, each once.
uint32_t BuffersNamedBy(const uint8_t* record, uint32_t size, codec::Span* spans, RegisteredBuffer* buffers) {
  uint32_t count = 0;
  for (uint32_t offset = 0; offset + 4 <= size && count < codec::kMaxBuffers; offset += 4) {
    uint32_t word = 0;
    std::memcpy(&word, record + offset, 4);
    RegisteredBuffer buffer;
    if (word == 0 || !FindDriverBuffer(word, &buffer)) continue;
    const bool known =
        std::any_of(spans, spans + count, [&](const codec::Span& s) { return s.address == buffer.address; });
    if (known) continue;
    spans[count] = {buffer.address, buffer.length, codec::Direction::InOut};
    buffers[count] = buffer;
    ++count;
  }
  return count;
}

bool Refuse(uint32_t code, uint32_t* error) {
  *error = code;
  return false;
}

}  // namespace

bool OutgoingFlashRequest::Build(uint32_t code, const void* in, uint32_t inSize, uint32_t outSize,
                                 const codec::ProgramPart* program) {
  frame_.clear();
  if (in == nullptr && inSize != 0) return false;
  request_ = codec::Request{};
  request_.code = code;
  request_.inSize = inSize;
  request_.outSize = outSize;
  request_.input = static_cast<const uint8_t*>(in);
  request_.bufferCount = BuffersNamedBy(request_.input, inSize, request_.spans, buffers_);
  for (uint32_t i = 0; i < request_.bufferCount; ++i) request_.bytes[i] = buffers_[i].base;
  const uint32_t size = program ? codec::ProgramFrameSize(request_, *program) : codec::RequestFrameSize(request_);
  if (size == 0) return false;
  frame_.resize(size);
  const uint32_t written = program ? codec::EncodeProgram(request_, *program, frame_.data(), size)
                                   : codec::EncodeRequest(request_, frame_.data(), size);
  if (written != size) {
    frame_.clear();
    return false;
  }
  return true;
}

uint32_t OutgoingFlashRequest::ReplyRoom() const {
  codec::Reply largest{};
  largest.succeeded = 1;
  largest.bytesReturned = request_.outSize;
  largest.bufferCount = request_.bufferCount;
  std::copy(request_.spans, request_.spans + request_.bufferCount, largest.spans);
  return codec::ReplyFrameSize(largest);
}

bool OutgoingFlashRequest::TakeReply(const uint8_t* body, uint32_t size, void* out, uint32_t outSize,
                                     uint32_t* bytesReturned, uint32_t* error) const {
  if (bytesReturned) *bytesReturned = 0;
  codec::Reply reply{};
  if (!codec::DecodeReply(body, size, &reply)) return Refuse(ERROR_GEN_FAILURE, error);
  // The reply answers this request only when it names the same buffers.
  if (reply.bufferCount != request_.bufferCount) return Refuse(ERROR_GEN_FAILURE, error);
  for (uint32_t i = 0; i < reply.bufferCount; ++i) {
    if (reply.spans[i].address != request_.spans[i].address || reply.spans[i].length != request_.spans[i].length)
      return Refuse(ERROR_GEN_FAILURE, error);
  }
  if (!reply.succeeded) return Refuse(reply.error != 0 ? reply.error : ERROR_GEN_FAILURE, error);
  for (uint32_t i = 0; i < reply.bufferCount; ++i) {
    if (reply.bytes[i] != nullptr) std::memcpy(buffers_[i].base, reply.bytes[i], buffers_[i].length);
  }
  const uint32_t returned = std::min(reply.bytesReturned, outSize);
  if (returned != 0) std::memcpy(out, reply.output, returned);
  if (bytesReturned) *bytesReturned = returned;
  return true;
}

std::vector<uint8_t> FlashOpenFrame() {
  std::vector<uint8_t> frame(codec::kHeaderSize);
  if (codec::EncodeOpen(frame.data(), static_cast<uint32_t>(frame.size())) != frame.size()) return {};
  return frame;
}

bool ReplyFrameBody(const uint8_t* frame, uint32_t size, const uint8_t** body, uint32_t* bodySize) {
  codec::Header header{};
  if (!codec::DecodeHeader(frame, size, &header) || header.kind != codec::Kind::Reply) return false;
  if (header.bodyLength != size - codec::kHeaderSize) return false;
  *body = frame + codec::kHeaderSize;
  *bodySize = header.bodyLength;
  return true;
}

}  // namespace zentrel::platform
