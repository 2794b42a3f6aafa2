// Built freestanding as the kernel driver is: no C++ library, exceptions or run-time
// type information.
#include "driver/kernel/frame_service.h"

#include "driver/kernel/byte_runs.h"
#include "driver/kernel/request_core.h"
#include "platform/device/flash_codec.h"

namespace codec = zentrel::flash_codec;
using zentrel::kernel::FixedLine;
using zentrel::kernel::LentBuffers;
using zentrel::kernel::Record;
using zentrel::kernel::RequestCore;

namespace {

// One machine a driver: constant-initialised, so that no start-up code of a C++
// run-time is needed.
constinit RequestCore core;
const ZentrelMachineFiles* machineFiles = nullptr;

// Memory for the buffers that travel back only: the request carries no bytes of them.
class ReturnedBuffers {
 public:
  ~ReturnedBuffers() {
    for (uint32_t i = 0; i < codec::kMaxBuffers; ++i) {
      if (memory_[i]) machineFiles->release(machineFiles->context, memory_[i]);
    }
  }
  uint8_t* Zeroed(uint32_t i, uint32_t length) {
    memory_[i] = static_cast<uint8_t*>(machineFiles->allocate(machineFiles->context, length));
    if (memory_[i]) memset(memory_[i], 0, length);
    return memory_[i];
  }

 private:
  uint8_t* memory_[codec::kMaxBuffers] = {};
};

uint32_t Answer(const codec::Request& request, uint8_t* out, uint32_t outCapacity) {
  codec::Reply reply = {};
  reply.bufferCount = request.bufferCount;
  for (uint32_t i = 0; i < request.bufferCount; ++i) reply.spans[i] = request.spans[i];

  // The caller's buffers at the caller's addresses; those that travel in are lent where
  // they lie in the frame.
  LentBuffers lent;
  ReturnedBuffers returned;
  uint8_t* lentBytes[codec::kMaxBuffers] = {};
  for (uint32_t i = 0; i < request.bufferCount; ++i) {
    const codec::Span& span = request.spans[i];
    if (span.length == 0) continue;
    lentBytes[i] = request.bytes[i] ? const_cast<uint8_t*>(request.bytes[i]) : returned.Zeroed(i, span.length);
    if (lentBytes[i] == nullptr) {
      reply.error = zentrel::kernel::kErrorNotEnoughMemory;
      return codec::EncodeReply(reply, out, outCapacity);
    }
    if (!lent.Add(span.address, span.length, lentBytes[i])) {
      reply.error = zentrel::kernel::kErrorInvalidAddress;
      return codec::EncodeReply(reply, out, outCapacity);
    }
  }
  Record answer;
  uint32_t error = 0;
  if (!core.Serve(request.code, request.input, request.inSize, request.outSize, lent, &answer, &error)) {
    reply.error = error;
    return codec::EncodeReply(reply, out, outCapacity);
  }
  reply.succeeded = 1;
  reply.bytesReturned = zentrel::kernel::kRecordSize;
  reply.output = answer.bytes;
  for (uint32_t i = 0; i < request.bufferCount; ++i) reply.bytes[i] = lentBytes[i];
  return codec::EncodeReply(reply, out, outCapacity);
}

}  // namespace

extern "C" int ZentrelStartMachine(const ZentrelMachineFiles* files, char* reason, uint32_t capacity,
                                   uint32_t* startMs) {
  machineFiles = files;
  core = RequestCore();
  FixedLine why;
  const bool started = core.Start(files, &why);
  zentrel::kernel::CopyText(reason, capacity, why.Text(), why.Length());
  *startMs = started ? core.Description().serviceStartMs : 0;
  return started ? 1 : 0;
}

extern "C" uint32_t ZentrelServeFlashFrame(uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outCapacity) {
  codec::Header header;
  if (!codec::DecodeHeader(in, inLength, &header)) return 0;
  if (header.bodyLength != inLength - codec::kHeaderSize) return 0;
  switch (header.kind) {
    case codec::Kind::Open: {
      // Whoever reaches the device may use it: loading the driver took the service
      // manager's privilege already.
      codec::Reply reply = {};
      reply.succeeded = 1;
      return codec::EncodeReply(reply, out, outCapacity);
    }
    case codec::Kind::Control: {
      codec::Request request;
      if (!codec::DecodeRequest(in + codec::kHeaderSize, header.bodyLength, &request)) return 0;
      if (machineFiles == nullptr) return 0;
      ZentrelFlashTrace(request.code);
      return Answer(request, out, outCapacity);
    }
    default:
      return 0;
  }
}
