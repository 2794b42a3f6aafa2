// The records that carry one device request of the flash driver between two address
// spaces: the updater and the flash service over a socket, or a program and a kernel
// driver. A request names the caller's buffers by 32-bit address; another process
// cannot read them, so every buffer the request refers to travels inline (address,
// length, direction and bytes) and the receiver lends its copies to the driver at the
// same addresses, so that the records and the driver stay as they are.
//
// This core needs no C++ library (a kernel driver builds it freestanding): fixed-size
// records, explicit lengths, little-endian fields, every read checked against the
// bytes there are. Decoding points into the caller's bytes and copies nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zentrel::flash_codec {

constexpr uint32_t kMagic = 0x314C465Au;  // "ZFL1"
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kSpanSize = 12;
constexpr uint32_t kMaxBuffers = 8;
// A request record and its reply are small; a buffer holds at most a chip image (the
// image buffer is the ROM and 2 MiB), and a request carries at most an image buffer and
// a ROM copy of the largest chip with room to spare.
constexpr uint32_t kMaxRecordSize = 64 * 1024;
constexpr uint32_t kMaxBufferSize = 64u * 1024 * 1024;
constexpr uint32_t kMaxBodySize = 160u * 1024 * 1024;
// A programming request also carries the update program it was made from (its sealed
// block: at most an image and its header), so that the receiver can hold the bytes to
// be written to its own policy.
constexpr uint32_t kProgramPartSize = 8;
constexpr uint32_t kMaxProgramBlockSize = kMaxBufferSize;
constexpr uint32_t kMaxProgramBodySize = kProgramPartSize + kMaxProgramBlockSize + kMaxBodySize;

enum class Kind : uint32_t {
  Open = 1,     // may the caller use the device at all (no body)
  Control = 2,  // one I/O control request
  Reply = 3,    // the answer to any of them
  Program = 4,  // one I/O control request with the update program it programs
};

// Which way a buffer's bytes go. The sender of a request ships In and InOut bytes; the
// reply carries Out and InOut bytes back.
enum class Direction : uint32_t { In = 1, Out = 2, InOut = 3 };

struct Header {
  Kind kind;
  uint32_t bodyLength;
};

struct Span {
  uint32_t address;
  uint32_t length;
  Direction direction;
};

struct Request {
  uint32_t code;
  uint32_t inSize;
  uint32_t outSize;  // room the caller has for the reply record
  uint32_t bufferCount;
  Span spans[kMaxBuffers];
  const uint8_t* input;                 // inSize bytes
  const uint8_t* bytes[kMaxBuffers];    // each span's bytes where it travels in, else null
};

struct Reply {
  uint32_t succeeded;  // 1, or 0 with error set
  uint32_t error;      // a Windows error number
  uint32_t bytesReturned;
  uint32_t bufferCount;
  Span spans[kMaxBuffers];
  const uint8_t* output;                // bytesReturned bytes when succeeded
  const uint8_t* bytes[kMaxBuffers];    // each span's bytes where it travels out, when succeeded
};

// What a Program frame carries before its request: the option bits the request was
// made under and the program's block as it was loaded.
struct ProgramPart {
  uint32_t programFlags;
  uint32_t length;
  const uint8_t* bytes;  // length bytes
};

// Sizes of whole frames (header included); 0 when the record breaks a limit.
uint32_t RequestFrameSize(const Request& request);
uint32_t ReplyFrameSize(const Reply& reply);
uint32_t ProgramFrameSize(const Request& request, const ProgramPart& program);

// Each writes one whole frame into out and returns its size, or 0 (nothing useful
// written) when the record breaks a limit or capacity is too small.
uint32_t EncodeOpen(uint8_t* out, uint32_t capacity);
uint32_t EncodeRequest(const Request& request, uint8_t* out, uint32_t capacity);
uint32_t EncodeReply(const Reply& reply, uint8_t* out, uint32_t capacity);
// A Program frame: the program part (flags, length, bytes), then the request's body.
uint32_t EncodeProgram(const Request& request, const ProgramPart& program, uint8_t* out, uint32_t capacity);

// The 16 bytes that begin every frame; false for a wrong magic, an unknown kind or a
// body longer than any frame may be.
bool DecodeHeader(const uint8_t* bytes, uint32_t size, Header* header);
// A frame's body (the bytes after its header), exactly: a body with bytes left over,
// or too few, is refused.
bool DecodeRequest(const uint8_t* body, uint32_t size, Request* request);
bool DecodeReply(const uint8_t* body, uint32_t size, Reply* reply);
bool DecodeProgram(const uint8_t* body, uint32_t size, Request* request, ProgramPart* program);

}  // namespace zentrel::flash_codec
