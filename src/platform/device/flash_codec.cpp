#include "platform/device/flash_codec.h"

namespace zentrel::flash_codec {
namespace {

// Writes into a fixed room; once a write does not fit, every later one is dropped and
// the result says so.
class Writer {
 public:
  Writer(uint8_t* out, uint32_t capacity) : out_(out), capacity_(capacity) {}
  void Word(uint32_t value) {
    if (!Room(4)) return;
    for (int i = 0; i < 4; ++i) out_[used_++] = static_cast<uint8_t>(value >> (8 * i));
  }
  void Bytes(const uint8_t* bytes, uint32_t length) {
    if (!Room(length) || (length != 0 && bytes == nullptr)) {
      failed_ = true;
      return;
    }
    for (uint32_t i = 0; i < length; ++i) out_[used_++] = bytes[i];
  }
  uint32_t Finished() const { return failed_ ? 0 : used_; }

 private:
  bool Room(uint32_t length) {
    if (failed_ || out_ == nullptr || length > capacity_ - used_) failed_ = true;
    return !failed_;
  }
  uint8_t* out_;
  uint32_t capacity_;
  uint32_t used_ = 0;
  bool failed_ = false;
};

// Reads from a fixed run of bytes; a read past the end fails this and every later read.
class Reader {
 public:
  Reader(const uint8_t* bytes, uint32_t size) : bytes_(bytes), size_(size) {}
  bool Word(uint32_t* value) {
    if (!Room(4)) return false;
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(bytes_[offset_ + i]) << (8 * i);
    offset_ += 4;
    *value = word;
    return true;
  }
  // Points at the next length bytes and passes over them.
  bool Take(uint32_t length, const uint8_t** at) {
    if (!Room(length)) return false;
    *at = bytes_ + offset_;
    offset_ += length;
    return true;
  }
  bool AtEnd() const { return ok_ && offset_ == size_; }

 private:
  bool Room(uint32_t length) {
    if (!ok_ || bytes_ == nullptr || length > size_ - offset_) ok_ = false;
    return ok_;
  }
  const uint8_t* bytes_;
  uint32_t size_;
  uint32_t offset_ = 0;
  bool ok_ = true;
};

bool ValidDirection(uint32_t value) {
  return value == static_cast<uint32_t>(Direction::In) || value == static_cast<uint32_t>(Direction::Out) ||
         value == static_cast<uint32_t>(Direction::InOut);
}
bool TravelsIn(Direction direction) { return direction == Direction::In || direction == Direction::InOut; }
bool TravelsOut(Direction direction) { return direction == Direction::Out || direction == Direction::InOut; }

// Whether the spans keep the limits and do not overlap in the caller's address space
// (an address of 0 names no buffer).
bool ValidSpans(const Span* spans, uint32_t count) {
  if (count > kMaxBuffers) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const Span& span = spans[i];
    if (span.address == 0 || span.length > kMaxBufferSize || !ValidDirection(static_cast<uint32_t>(span.direction)))
      return false;
    if (static_cast<uint64_t>(span.address) + span.length > 0x100000000ull) return false;
    for (uint32_t j = 0; j < i; ++j) {
      const uint64_t aBegin = span.address, aEnd = aBegin + span.length;
      const uint64_t bBegin = spans[j].address, bEnd = bBegin + spans[j].length;
      if (aBegin < bEnd && bBegin < aEnd) return false;
      if (aBegin == bBegin) return false;
    }
  }
  return true;
}

// The body's length when every part keeps its limit; 0 otherwise.
uint32_t BodySize(uint32_t recordSize, const Span* spans, uint32_t count, bool (*travels)(Direction)) {
  if (recordSize > kMaxRecordSize || !ValidSpans(spans, count)) return 0;
  uint64_t size = 16 + static_cast<uint64_t>(count) * kSpanSize + recordSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (travels(spans[i].direction)) size += spans[i].length;
  }
  return size <= kMaxBodySize ? static_cast<uint32_t>(size) : 0;
}

void WriteHeader(Writer& writer, Kind kind, uint32_t bodyLength) {
  writer.Word(kMagic);
  writer.Word(static_cast<uint32_t>(kind));
  writer.Word(bodyLength);
  writer.Word(0);
}

void WriteSpans(Writer& writer, const Span* spans, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    writer.Word(spans[i].address);
    writer.Word(spans[i].length);
    writer.Word(static_cast<uint32_t>(spans[i].direction));
  }
}

void WriteRequestBody(Writer& writer, const Request& request) {
  writer.Word(request.code);
  writer.Word(request.inSize);
  writer.Word(request.outSize);
  writer.Word(request.bufferCount);
  WriteSpans(writer, request.spans, request.bufferCount);
  writer.Bytes(request.input, request.inSize);
  for (uint32_t i = 0; i < request.bufferCount; ++i) {
    if (TravelsIn(request.spans[i].direction)) writer.Bytes(request.bytes[i], request.spans[i].length);
  }
}

bool ReadSpans(Reader& reader, Span* spans, uint32_t count) {
  if (count > kMaxBuffers) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t direction = 0;
    if (!reader.Word(&spans[i].address) || !reader.Word(&spans[i].length) || !reader.Word(&direction)) return false;
    if (!ValidDirection(direction)) return false;
    spans[i].direction = static_cast<Direction>(direction);
  }
  return ValidSpans(spans, count);
}

}  // namespace

uint32_t RequestFrameSize(const Request& request) {
  const uint32_t body = BodySize(request.inSize, request.spans, request.bufferCount, TravelsIn);
  return body == 0 || request.outSize > kMaxRecordSize ? 0 : kHeaderSize + body;
}

uint32_t ReplyFrameSize(const Reply& reply) {
  const uint32_t body = reply.succeeded
                            ? BodySize(reply.bytesReturned, reply.spans, reply.bufferCount, TravelsOut)
                            : BodySize(0, reply.spans, reply.bufferCount, [](Direction) { return false; });
  return body == 0 ? 0 : kHeaderSize + body;
}

uint32_t ProgramFrameSize(const Request& request, const ProgramPart& program) {
  const uint32_t requestFrame = RequestFrameSize(request);
  if (requestFrame == 0 || program.length > kMaxProgramBlockSize) return 0;
  // Both limits kept, the sum fits in 32 bits.
  return requestFrame + kProgramPartSize + program.length;
}

uint32_t EncodeOpen(uint8_t* out, uint32_t capacity) {
  Writer writer(out, capacity);
  WriteHeader(writer, Kind::Open, 0);
  return writer.Finished();
}

uint32_t EncodeRequest(const Request& request, uint8_t* out, uint32_t capacity) {
  const uint32_t size = RequestFrameSize(request);
  if (size == 0) return 0;
  Writer writer(out, capacity);
  WriteHeader(writer, Kind::Control, size - kHeaderSize);
  WriteRequestBody(writer, request);
  return writer.Finished() == size ? size : 0;
}

uint32_t EncodeReply(const Reply& reply, uint8_t* out, uint32_t capacity) {
  const uint32_t size = ReplyFrameSize(reply);
  if (size == 0) return 0;
  Writer writer(out, capacity);
  WriteHeader(writer, Kind::Reply, size - kHeaderSize);
  writer.Word(reply.succeeded ? 1 : 0);
  writer.Word(reply.error);
  writer.Word(reply.succeeded ? reply.bytesReturned : 0);
  writer.Word(reply.bufferCount);
  WriteSpans(writer, reply.spans, reply.bufferCount);
  if (reply.succeeded) {
    writer.Bytes(reply.output, reply.bytesReturned);
    for (uint32_t i = 0; i < reply.bufferCount; ++i) {
      if (TravelsOut(reply.spans[i].direction)) writer.Bytes(reply.bytes[i], reply.spans[i].length);
    }
  }
  return writer.Finished() == size ? size : 0;
}

uint32_t EncodeProgram(const Request& request, const ProgramPart& program, uint8_t* out, uint32_t capacity) {
  const uint32_t size = ProgramFrameSize(request, program);
  if (size == 0) return 0;
  Writer writer(out, capacity);
  WriteHeader(writer, Kind::Program, size - kHeaderSize);
  writer.Word(program.programFlags);
  writer.Word(program.length);
  writer.Bytes(program.bytes, program.length);
  WriteRequestBody(writer, request);
  return writer.Finished() == size ? size : 0;
}

bool DecodeHeader(const uint8_t* bytes, uint32_t size, Header* header) {
  Reader reader(bytes, size);
  uint32_t magic = 0, kind = 0, length = 0, reserved = 0;
  if (!reader.Word(&magic) || !reader.Word(&kind) || !reader.Word(&length) || !reader.Word(&reserved)) return false;
  if (magic != kMagic || reserved != 0) return false;
  if (kind != static_cast<uint32_t>(Kind::Open) && kind != static_cast<uint32_t>(Kind::Control) &&
      kind != static_cast<uint32_t>(Kind::Reply) && kind != static_cast<uint32_t>(Kind::Program))
    return false;
  if (length > (kind == static_cast<uint32_t>(Kind::Program) ? kMaxProgramBodySize : kMaxBodySize)) return false;
  if (kind == static_cast<uint32_t>(Kind::Open) && length != 0) return false;
  header->kind = static_cast<Kind>(kind);
  header->bodyLength = length;
  return true;
}

bool DecodeRequest(const uint8_t* body, uint32_t size, Request* request) {
  Reader reader(body, size);
  Request r{};
  if (!reader.Word(&r.code) || !reader.Word(&r.inSize) || !reader.Word(&r.outSize) || !reader.Word(&r.bufferCount))
    return false;
  if (r.inSize > kMaxRecordSize || r.outSize > kMaxRecordSize) return false;
  if (!ReadSpans(reader, r.spans, r.bufferCount)) return false;
  if (!reader.Take(r.inSize, &r.input)) return false;
  for (uint32_t i = 0; i < r.bufferCount; ++i) {
    r.bytes[i] = nullptr;
    if (TravelsIn(r.spans[i].direction) && !reader.Take(r.spans[i].length, &r.bytes[i])) return false;
  }
  if (!reader.AtEnd()) return false;
  *request = r;
  return true;
}

bool DecodeReply(const uint8_t* body, uint32_t size, Reply* reply) {
  Reader reader(body, size);
  Reply r{};
  if (!reader.Word(&r.succeeded) || !reader.Word(&r.error) || !reader.Word(&r.bytesReturned) ||
      !reader.Word(&r.bufferCount))
    return false;
  if (r.succeeded > 1 || r.bytesReturned > kMaxRecordSize || (!r.succeeded && r.bytesReturned != 0)) return false;
  if (!ReadSpans(reader, r.spans, r.bufferCount)) return false;
  r.output = nullptr;
  if (r.succeeded && !reader.Take(r.bytesReturned, &r.output)) return false;
  for (uint32_t i = 0; i < r.bufferCount; ++i) {
    r.bytes[i] = nullptr;
    if (r.succeeded && TravelsOut(r.spans[i].direction) && !reader.Take(r.spans[i].length, &r.bytes[i]))
      return false;
  }
  if (!reader.AtEnd()) return false;
  *reply = r;
  return true;
}

bool DecodeProgram(const uint8_t* body, uint32_t size, Request* request, ProgramPart* program) {
  Reader reader(body, size);
  ProgramPart p{};
  if (!reader.Word(&p.programFlags) || !reader.Word(&p.length)) return false;
  if (p.length > kMaxProgramBlockSize || !reader.Take(p.length, &p.bytes)) return false;
  const uint32_t used = kProgramPartSize + p.length;
  Request r{};
  if (!DecodeRequest(body + used, size - used, &r)) return false;
  *request = r;
  *program = p;
  return true;
}

}  // namespace zentrel::flash_codec
