// Built freestanding as the kernel driver is: no C++ library, exceptions or run-time
// type information.
#include "driver/kernel/frame_service.h"

#include "platform/device/flash_codec.h"

namespace codec = zentrel::flash_codec;

namespace {
constexpr uint32_t kErrorInvalidFunction = 1;
}  // namespace

extern "C" unsigned long ZentrelServeFlashFrame(const unsigned char* in, unsigned long inLength,
                                                unsigned char* out, unsigned long outCapacity) {
  codec::Header header;
  if (!codec::DecodeHeader(in, inLength, &header)) return 0;
  if (header.bodyLength != inLength - codec::kHeaderSize) return 0;
  codec::Reply reply = {};
  switch (header.kind) {
    case codec::Kind::Open:
      // Whoever reaches the device may use it: loading the driver took the service
      // manager's privilege already.
      reply.succeeded = 1;
      break;
    case codec::Kind::Control: {
      codec::Request request;
      if (!codec::DecodeRequest(in + codec::kHeaderSize, header.bodyLength, &request)) return 0;
      ZentrelFlashTrace(request.code);
      // The driver contract's requests are not served here yet: each is refused as
      // an unknown function.
      reply.error = kErrorInvalidFunction;
      break;
    }
    default:
      return 0;
  }
  return codec::EncodeReply(reply, out, outCapacity);
}
