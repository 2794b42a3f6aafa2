#include "platform/device/flash_service_client.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/text/ascii_case.h"
#include "platform/device/flash_frame_client.h"
#include "platform/device/flash_wire.h"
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

bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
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

// The request's frame: with the attached program when the request is the one it goes
// with.
bool Build(OutgoingFlashRequest* request, uint32_t code, const void* in, uint32_t inSize, uint32_t outSize) {
  AttachedProgram& program = Attached();
  std::lock_guard lock(program.mutex);
  if (!program.attached || program.code != code) return request->Build(code, in, inSize, outSize);
  if (program.block.size() > flash_codec::kMaxProgramBlockSize) return false;
  const flash_codec::ProgramPart part{program.programFlags, static_cast<uint32_t>(program.block.size()),
                                      program.block.data()};
  return request->Build(code, in, inSize, outSize, &part);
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
  if (!SendFrame(socket, FlashOpenFrame()) || !ReceiveFrame(socket, &header, &body) ||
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

  OutgoingFlashRequest request;
  if (!Build(&request, code, in, inSize, outSize)) return Fail(ERROR_INVALID_PARAMETER);

  std::lock_guard lock(Table().RequestMutex());
  flash_codec::Header header{};
  std::vector<uint8_t> body;
  if (!SendFrame(socket, request.Frame()) || !ReceiveFrame(socket, &header, &body) ||
      header.kind != flash_codec::Kind::Reply) {
    return Fail(ERROR_GEN_FAILURE);
  }
  uint32_t error = 0;
  return request.TakeReply(body.data(), static_cast<uint32_t>(body.size()), out, outSize, bytesReturned, &error) ||
         Fail(error);
}

}  // namespace zentrel::platform::flash_service
