#include "platform/device/flash_service_client.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/text/ascii_case.h"
#include "platform/device/flash_wire.h"
#include "platform/device/driver_address.h"
#include "platform/host/environment.h"
#include "platform/host/user.h"

namespace zentrel::platform::flash_service {
namespace {

// Handles of this unit: far from the device table's and the system driver's.
constexpr Handle kFirstHandle = 0x40000000;

class Connections {
 public:
  Handle Add(int socket) {
    std::lock_guard lock(mutex_);
    const Handle handle = next_;
    next_ += 4;
    sockets_[handle] = socket;
    return handle;
  }
  int SocketOf(Handle handle) {
    std::lock_guard lock(mutex_);
    const auto it = sockets_.find(handle);
    return it == sockets_.end() ? -1 : it->second;
  }
  bool Remove(Handle handle) {
    std::lock_guard lock(mutex_);
    const auto it = sockets_.find(handle);
    if (it == sockets_.end()) return false;
    ::close(it->second);
    sockets_.erase(it);
    return true;
  }
  // One request at a time on a connection: its reply is the next frame.
  std::mutex& RequestMutex() { return requestMutex_; }

 private:
  std::mutex mutex_;
  std::mutex requestMutex_;
  std::map<Handle, int> sockets_;
  Handle next_ = kFirstHandle;
};

Connections& Table() {
  static Connections connections;
  return connections;
}

bool IsSocket(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

int Connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return -1;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(socket);
    errno = error;
    return -1;
  }
  return socket;
}

// The registered buffers the record's aligned 32-bit words point into, each once.
uint32_t BuffersNamedBy(const uint8_t* record, uint32_t size, flash_codec::Span* spans, RegisteredBuffer* buffers) {
  uint32_t count = 0;
  for (uint32_t offset = 0; offset + 4 <= size && count < flash_codec::kMaxBuffers; offset += 4) {
    uint32_t word = 0;
    std::memcpy(&word, record + offset, 4);
    RegisteredBuffer buffer;
    if (word == 0 || !FindDriverBuffer(word, &buffer)) continue;
    const bool known = std::any_of(spans, spans + count, [&](const flash_codec::Span& s) { return s.address == buffer.address; });
    if (known) continue;
    spans[count] = {buffer.address, buffer.length, flash_codec::Direction::InOut};
    buffers[count] = buffer;
    ++count;
  }
  return count;
}

struct AttachedProgram {
  std::mutex mutex;
  bool attached = false;
  uint32_t code = 0;
  uint32_t programFlags = 0;
  std::vector<uint8_t> block;
};

AttachedProgram& Attached() {
  static AttachedProgram program;
  return program;
}

// The frame of a request: with the attached program when the request is the one it
// goes with.
std::vector<uint8_t> FrameOf(const flash_codec::Request& request) {
  AttachedProgram& program = Attached();
  std::lock_guard lock(program.mutex);
  if (!program.attached || program.code != request.code) return RequestFrame(request);
  const flash_codec::ProgramPart part{program.programFlags, static_cast<uint32_t>(program.block.size()),
                                      program.block.data()};
  if (program.block.size() > flash_codec::kMaxProgramBlockSize) return {};
  return ProgramFrame(request, part);
}

bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

}  // namespace

std::string SocketFor(const std::string& devicePath) {
  if (!EqualsIgnoringCase(devicePath, "\\\\.\\flash")) return {};
  if (const char* named = EnvironmentValue("ZENTREL_FLASH_SOCKET"); named && *named) return named;
  if (!IsAdministrator() && IsSocket(kDefaultSocketPath)) return kDefaultSocketPath;
  return {};
}

Handle Open(const std::string& socketPath) {
  const int socket = Connect(socketPath);
  if (socket < 0) {
    // A socket this user may not connect to refuses as the service would.
    SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  flash_codec::Header header{};
  std::vector<uint8_t> body;
  flash_codec::Reply reply{};
  if (!SendFrame(socket, OpenFrame()) || !ReceiveFrame(socket, &header, &body) ||
      header.kind != flash_codec::Kind::Reply ||
      !flash_codec::DecodeReply(body.data(), static_cast<uint32_t>(body.size()), &reply)) {
    ::close(socket);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (!reply.succeeded) {
    ::close(socket);
    SetLastError(reply.error != 0 ? reply.error : ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return Table().Add(socket);
}

void AttachProgram(uint32_t code, std::vector<uint8_t> block, uint32_t programFlags) {
  AttachedProgram& program = Attached();
  std::lock_guard lock(program.mutex);
  program.attached = true;
  program.code = code;
  program.programFlags = programFlags;
  program.block = std::move(block);
}

void WithdrawProgram() {
  AttachedProgram& program = Attached();
  std::lock_guard lock(program.mutex);
  program.attached = false;
  program.block = {};
}

bool Owns(Handle handle) { return Table().SocketOf(handle) >= 0; }

bool Close(Handle handle) { return Table().Remove(handle) || Fail(ERROR_INVALID_HANDLE); }

bool DeviceIoControl(Handle handle, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* bytesReturned) {
  if (bytesReturned) *bytesReturned = 0;
  if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) return Fail(ERROR_INVALID_PARAMETER);
  const int socket = Table().SocketOf(handle);
  if (socket < 0) return Fail(ERROR_INVALID_HANDLE);

  flash_codec::Request request{};
  RegisteredBuffer buffers[flash_codec::kMaxBuffers];
  request.code = code;
  request.inSize = inSize;
  request.outSize = outSize;
  request.input = static_cast<const uint8_t*>(in);
  request.bufferCount = BuffersNamedBy(request.input, inSize, request.spans, buffers);
  for (uint32_t i = 0; i < request.bufferCount; ++i) request.bytes[i] = buffers[i].base;
  const std::vector<uint8_t> frame = FrameOf(request);
  if (frame.empty()) return Fail(ERROR_INVALID_PARAMETER);

  std::lock_guard lock(Table().RequestMutex());
  flash_codec::Header header{};
  std::vector<uint8_t> body;
  flash_codec::Reply reply{};
  if (!SendFrame(socket, frame) || !ReceiveFrame(socket, &header, &body) || header.kind != flash_codec::Kind::Reply ||
      !flash_codec::DecodeReply(body.data(), static_cast<uint32_t>(body.size()), &reply)) {
    return Fail(ERROR_GEN_FAILURE);
  }
  // The reply answers this request only when it names the same buffers.
  if (reply.bufferCount != request.bufferCount) return Fail(ERROR_GEN_FAILURE);
  for (uint32_t i = 0; i < reply.bufferCount; ++i) {
    if (reply.spans[i].address != request.spans[i].address || reply.spans[i].length != request.spans[i].length)
      return Fail(ERROR_GEN_FAILURE);
  }
  if (!reply.succeeded) return Fail(reply.error != 0 ? reply.error : ERROR_GEN_FAILURE);
  for (uint32_t i = 0; i < reply.bufferCount; ++i) {
    if (reply.bytes[i] != nullptr) std::memcpy(buffers[i].base, reply.bytes[i], buffers[i].length);
  }
  const uint32_t returned = std::min(reply.bytesReturned, outSize);
  if (returned != 0) std::memcpy(out, reply.output, returned);
  if (bytesReturned) *bytesReturned = returned;
  return true;
}

}  // namespace zentrel::platform::flash_service
