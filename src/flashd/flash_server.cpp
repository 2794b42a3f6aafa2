#include "flashd/flash_server.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "firmware/driver_records.h"
#include "platform/device/flash_wire.h"
#include "platform/device/polkit_authority.h"
#include "platform/device/driver_address.h"

namespace zentrel::flashd {
namespace {

namespace codec = flash_codec;

// The driver's address table is the process's: requests of different clients, which
// may use the same addresses, never overlap.
std::mutex& DriverMutex() {
  static std::mutex mutex;
  return mutex;
}

// The client's buffers, registered at its own addresses while they live.
class LentBuffers {
 public:
  ~LentBuffers() {
    for (std::vector<uint8_t>& bytes : copies_) {
      if (!bytes.empty()) platform::UnregisterDriverBuffer(bytes.data());
    }
  }
  bool Lend(const codec::Request& request) {
    copies_.resize(request.bufferCount);
    for (uint32_t i = 0; i < request.bufferCount; ++i) {
      const codec::Span& span = request.spans[i];
      if (span.length == 0) continue;
      copies_[i].assign(span.length, 0);
      if (request.bytes[i] != nullptr) std::copy(request.bytes[i], request.bytes[i] + span.length, copies_[i].begin());
      if (!platform::RegisterDriverBufferAt(copies_[i].data(), span.length, span.address)) {
        copies_[i].clear();
        return false;
      }
    }
    return true;
  }
  const uint8_t* Bytes(uint32_t i) const { return copies_[i].empty() ? nullptr : copies_[i].data(); }

 private:
  std::vector<std::vector<uint8_t>> copies_;
};

class Client {
 public:
  Client(int socket, const platform::PeerCredentials& peer, platform::Handle device)
      : socket_(socket), peer_(peer), device_(device) {}

  void Serve() {
    codec::Header header{};
    std::vector<uint8_t> body;
    while (platform::ReceiveHeader(socket_, &header)) {
      if (header.kind == codec::Kind::Open) {
        const bool granted = Authorized(kReadAction);
        if (!Answer(granted ? Success() : Refusal(platform::ERROR_ACCESS_DENIED))) return;
        opened_ = granted;
        continue;
      }
      // Nothing but a device opened by an authorised client is served, and no body is
      // taken in before: a frame out of turn ends the connection.
      if (header.kind != codec::Kind::Control || !opened_) return;
      if (!platform::ReceiveBody(socket_, header, &body)) return;
      codec::Request request{};
      if (!codec::DecodeRequest(body.data(), static_cast<uint32_t>(body.size()), &request)) return;
      if (!Answer(Serve(request))) return;
    }
  }

 private:
  struct Answered {
    codec::Reply reply{};
    std::vector<uint8_t> frame;
  };

  static codec::Reply Success() {
    codec::Reply reply{};
    reply.succeeded = 1;
    return reply;
  }
  static codec::Reply Refusal(uint32_t error) {
    codec::Reply reply{};
    reply.error = error;
    return reply;
  }

  // Sends the reply; false when the client is gone.
  bool Answer(const codec::Reply& reply) { return platform::SendFrame(socket_, platform::ReplyFrame(reply)); }
  bool Answer(const std::vector<uint8_t>& frame) { return platform::SendFrame(socket_, frame); }

  bool Authorized(const char* action) {
    if (peer_.uid == 0) return true;
    bool& granted = action == kProgramAction ? programGranted_ : readGranted_;
    if (!granted) {
      granted = platform::AuthorizeProcess(peer_.pid, peer_.uid, action) == platform::Authorization::Granted;
      if (!granted) std::fprintf(stderr, "zentrel-flashd: %s refused to uid %u (pid %d)\n", action, peer_.uid, peer_.pid);
    }
    return granted;
  }

  // The reply frame, made while the lent buffers still hold what the driver left.
  std::vector<uint8_t> Serve(const codec::Request& request) {
    auto refused = [&](uint32_t error) {
      codec::Reply reply = Refusal(error);
      reply.bufferCount = request.bufferCount;
      for (uint32_t i = 0; i < request.bufferCount; ++i) reply.spans[i] = request.spans[i];
      return platform::ReplyFrame(reply);
    };
    if (!Authorized(ActionFor(request.code))) return refused(platform::ERROR_ACCESS_DENIED);

    std::lock_guard lock(DriverMutex());
    LentBuffers lent;
    if (!lent.Lend(request)) return refused(platform::ERROR_INVALID_ADDRESS);
    std::vector<uint8_t> output(request.outSize);
    uint32_t returned = 0;
    if (!platform::DeviceIoControl(device_, request.code, request.input, request.inSize, output.data(),
                                   request.outSize, &returned)) {
      return refused(platform::GetLastError());
    }
    codec::Reply reply = Success();
    reply.bytesReturned = returned;
    reply.output = output.data();
    reply.bufferCount = request.bufferCount;
    for (uint32_t i = 0; i < request.bufferCount; ++i) {
      reply.spans[i] = request.spans[i];
      reply.bytes[i] = lent.Bytes(i);
    }
    return platform::ReplyFrame(reply);
  }

  int socket_;
  platform::PeerCredentials peer_;
  platform::Handle device_;
  bool opened_ = false;
  bool readGranted_ = false;
  bool programGranted_ = false;
};

}  // namespace

const char* ActionFor(uint32_t code) {
  // A restore writes the chip as programming does.
  const bool writes = code == IOCTL_FLASH_PROGRAM_ROM || code == IOCTL_VXD_PROGRAM_ROM || code == IOCTL_FLASH_RESTORE_ROM;
  return writes ? kProgramAction : kReadAction;
}

void ServeClient(int socket, const platform::PeerCredentials& peer, platform::Handle device) {
  Client(socket, peer, device).Serve();
  platform::CloseClient(socket);
}

}  // namespace zentrel::flashd
