// The caller's side of one device request carried in frames of the flash codec, for
// a driver in another address space (the flash service over its socket, the kernel
// driver through DeviceIoControl): the record goes out with every registered buffer
// it names, and the reply's buffers are written back over the caller's own.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device/driver_address.h"
#include "platform/device/flash_codec.h"

namespace zentrel::platform {

// The kernel driver's one I/O control code: CTL_CODE(FILE_DEVICE_UNKNOWN, 0x800,
// METHOD_BUFFERED, FILE_ANY_ACCESS), input a request frame, output its reply frame.
constexpr uint32_t kFlashFrameControlCode = 0x00222000;

class OutgoingFlashRequest {
 public:
  // The request frame: the record and each registered buffer that one of its aligned
  // 32-bit words points into, once; a Program frame with the program part when one is
  // given (a programming request to the flash service). False (and no frame) when a
  // limit of the codec is broken or the record's pointers do not match their sizes.
  bool Build(uint32_t code, const void* in, uint32_t inSize, uint32_t outSize,
             const flash_codec::ProgramPart* program = nullptr);
  const std::vector<uint8_t>& Frame() const { return frame_; }

  // The largest reply frame this request can have: its output record and every buffer.
  uint32_t ReplyRoom() const;

  // Takes the reply frame's body in: the buffers written back and the output record
  // copied to out. False with a Windows error number in *error when the reply does not
  // answer this request (other buffers, a broken body) or reports the driver's failure;
  // nothing of the caller's is written then.
  bool TakeReply(const uint8_t* body, uint32_t size, void* out, uint32_t outSize, uint32_t* bytesReturned,
                 uint32_t* error) const;

 private:
  flash_codec::Request request_{};
  RegisteredBuffer buffers_[flash_codec::kMaxBuffers];
  std::vector<uint8_t> frame_;
};

// The frame that asks whether this process may use the device at all.
std::vector<uint8_t> FlashOpenFrame();
// The body of a whole reply frame of size bytes; false when the bytes are not exactly
// one reply frame.
bool ReplyFrameBody(const uint8_t* frame, uint32_t size, const uint8_t** body, uint32_t* bodySize);

}  // namespace zentrel::platform
