// "\\.\flash" of the system's kernel driver. The driver may run in another address
// space than this process (a kernel, wine's driver host), so a request's record and
// every buffer it names travel inside one frame of the flash codec on the driver's one
// I/O control code, and the buffers come back in the reply frame.
#include "platform/device/system_driver.h"

#include <vector>

#include "platform/device/flash_frame_client.h"

namespace zentrel::platform::system_driver {
namespace {
constexpr Handle kNoDevice = INVALID_HANDLE_VALUE;
}  // namespace
}  // namespace zentrel::platform::system_driver

// After our headers: the system's macros of the same names would otherwise rename
// their constants.
#include <windows.h>

#include "platform/device/windows/system_handles.h"

namespace zentrel::platform::system_driver {
namespace {

HandleTable<HANDLE>& DeviceHandles() {
  static HandleTable<HANDLE> table(4);
  return table;
}

// One frame out and its reply back. False with the system's error when the call
// fails, or ERROR_GEN_FAILURE when the answer is not one reply frame.
bool Exchange(HANDLE device, const std::vector<uint8_t>& frame, uint32_t replyRoom, std::vector<uint8_t>* reply,
              const uint8_t** body, uint32_t* bodySize) {
  reply->assign(replyRoom, 0);
  DWORD returned = 0;
  if (!::DeviceIoControl(device, kFlashFrameControlCode, const_cast<uint8_t*>(frame.data()),
                         static_cast<DWORD>(frame.size()), reply->data(), replyRoom, &returned, nullptr)) {
    return Failed(false);
  }
  if (returned > replyRoom || !ReplyFrameBody(reply->data(), returned, body, bodySize)) {
    return FailedWith(ERROR_GEN_FAILURE, false);
  }
  return true;
}

// Whether the driver lets this process use the device (its answer to the open frame).
bool Admitted(HANDLE device) {
  const std::vector<uint8_t> frame = FlashOpenFrame();
  std::vector<uint8_t> reply;
  const uint8_t* body = nullptr;
  uint32_t bodySize = 0;
  // A refusal carries no buffers: the reply's fixed part is all there is.
  if (!Exchange(device, frame, flash_codec::kHeaderSize + 16, &reply, &body, &bodySize)) return false;
  flash_codec::Reply answer{};
  if (!flash_codec::DecodeReply(body, bodySize, &answer)) return FailedWith(ERROR_GEN_FAILURE, false);
  if (answer.succeeded) return true;
  return FailedWith(answer.error != 0 ? answer.error : ERROR_ACCESS_DENIED, false);
}

}  // namespace

bool Owns(Handle handle) {
  HANDLE system = nullptr;
  return DeviceHandles().Find(static_cast<uintptr_t>(handle), &system);
}

Handle OpenDevice(const std::string& path) {
  // Opened for reading, shared for reading; not for overlapped I/O, since every request
  // waits for its answer and passes no OVERLAPPED structure.
  HANDLE device = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device == INVALID_HANDLE_VALUE) return Failed<Handle>(kNoDevice);
  if (!Admitted(device)) {
    const uint32_t error = platform::GetLastError();
    ::CloseHandle(device);
    return FailedWith<Handle>(error, kNoDevice);
  }
  return static_cast<Handle>(DeviceHandles().Add(device));
}

bool CloseHandle(Handle handle) {
  HANDLE device = nullptr;
  if (!DeviceHandles().Remove(static_cast<uintptr_t>(handle), &device)) {
    return FailedWith(ERROR_INVALID_HANDLE, false);
  }
  return ::CloseHandle(device) || Failed(false);
}

bool DeviceIoControl(Handle handle, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* bytesReturned) {
  if (bytesReturned) *bytesReturned = 0;
  if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) {
    return FailedWith(ERROR_INVALID_PARAMETER, false);
  }
  HANDLE device = nullptr;
  if (!DeviceHandles().Find(static_cast<uintptr_t>(handle), &device)) return FailedWith(ERROR_INVALID_HANDLE, false);
  OutgoingFlashRequest request;
  if (!request.Build(code, in, inSize, outSize)) return FailedWith(ERROR_INVALID_PARAMETER, false);
  std::vector<uint8_t> reply;
  const uint8_t* body = nullptr;
  uint32_t bodySize = 0;
  if (!Exchange(device, request.Frame(), request.ReplyRoom(), &reply, &body, &bodySize)) return false;
  uint32_t error = 0;
  return request.TakeReply(body, bodySize, out, outSize, bytesReturned, &error) || FailedWith(error, false);
}

}  // namespace zentrel::platform::system_driver
