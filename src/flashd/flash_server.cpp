#include "flashd/flash_server.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include "firmware/driver_records.h"
#include "flashd/lent_buffers.h"
#include "flashd/program_policy.h"
#include "flashd/restore_policy.h"
#include "flashd/served_clients.h"
#include "flashd/service_records.h"
#include "platform/device/flash_wire.h"
#include "platform/device/polkit_authority.h"

namespace zentrel::flashd {
namespace {

namespace codec = flash_codec;

// The driver's address table and the run records the policy fills are the process's:
// requests of different clients, which may use the same addresses, never overlap.
std::mutex& DriverMutex() {
  static std::mutex mutex;
  return mutex;
}

// Under the driver's lock.
ServedClients& Served() {
  static ServedClients clients;
  return clients;
}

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
      const bool control = header.kind == codec::Kind::Control || header.kind == codec::Kind::Program;
      if (!control || !opened_) return;
      if (!platform::ReceiveBody(socket_, header, &body)) return;
      codec::Request request{};
      codec::ProgramPart program{};
      const uint32_t size = static_cast<uint32_t>(body.size());
      const bool withProgram = header.kind == codec::Kind::Program;
      if (withProgram ? !codec::DecodeProgram(body.data(), size, &request, &program)
                      : !codec::DecodeRequest(body.data(), size, &request))
        return;
      if (!Answer(Serve(request, withProgram ? &program : nullptr))) return;
    }
  }

 private:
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

  void Log(const char* what, const std::string& reason) const {
    std::fprintf(stderr, "zentrel-flashd: %s refused to uid %u (pid %d): %s\n", what, peer_.uid, peer_.pid,
                 reason.c_str());
  }

  static std::vector<uint8_t> Refused(const codec::Request& request, uint32_t error) {
    codec::Reply reply = Refusal(error);
    reply.bufferCount = request.bufferCount;
    for (uint32_t i = 0; i < request.bufferCount; ++i) reply.spans[i] = request.spans[i];
    return platform::ReplyFrame(reply);
  }

  // The reply frame, made while the lent buffers still hold what the driver left.
  std::vector<uint8_t> Serve(const codec::Request& request, const codec::ProgramPart* program) {
    if (!Authorized(ActionFor(request.code))) return Refused(request, platform::ERROR_ACCESS_DENIED);
    std::lock_guard lock(DriverMutex());
    switch (request.code) {
      case IOCTL_FLASH_PROGRAM_ROM: return ServeProgramming(request, program);
      case IOCTL_VXD_PROGRAM_ROM:
        // Its image lies where only the 9x firmware's parameter block says: not checked,
        // not served.
        Log("a 9x programming request", "the service programs through the NT request only");
        return Refused(request, platform::ERROR_NOT_SUPPORTED);
      case IOCTL_FLASH_RESTORE_ROM: return ServeRestore(request);
      default: return Forward(request);
    }
  }

  std::vector<uint8_t> ServeProgramming(const codec::Request& request, const codec::ProgramPart* program) {
    ProgramPolicy policy(request, program, Served().Of(peer_));
    if (policy.RomRead()) PutRightEarlierRuns();
    if (policy.Error() != 0) {
      Log("programming", policy.Reason());
      if (policy.RomRead()) ServiceRecords(peer_).NoteRefused();
      return Refused(request, policy.Error());
    }
    ServiceRecords records(peer_);
    std::string reason;
    if (!records.KeepBeforeWrite(&reason)) {
      Log("programming", reason);
      return Refused(request, platform::ERROR_WRITE_FAULT);
    }
    policy.Release();
    return Forward(request, [&](bool called, const uint8_t* reply, uint32_t size) {
      records.NoteWritten(called, reply, size);
    });
  }

  std::vector<uint8_t> ServeRestore(const codec::Request& request) {
    std::string backup, sha256, reason;
    if (const uint32_t error = CheckRestore(request, &backup, &sha256, &reason); error != 0) {
      Log("a restore", reason);
      RecordRestore(peer_, "", sha256, false, nullptr, 0);
      return Refused(request, error);
    }
    return Forward(request, [&](bool called, const uint8_t* record, uint32_t size) {
      RecordRestore(peer_, backup, sha256, called, record, size);
    });
  }

  // The request served by the driver with the client's buffers lent to it; `answered`,
  // when given, is told the driver's result (whether the call was made, and the reply
  // record) before the reply goes.
  using Answered = std::function<void(bool called, const uint8_t* reply, uint32_t replySize)>;
  std::vector<uint8_t> Forward(const codec::Request& request, const Answered& answered = {}) {
    LentBuffers lent;
    if (!lent.Lend(request)) {
      if (answered) answered(false, nullptr, 0);
      return Refused(request, platform::ERROR_INVALID_ADDRESS);
    }
    std::vector<uint8_t> output(request.outSize);
    uint32_t returned = 0;
    const bool called = platform::DeviceIoControl(device_, request.code, request.input, request.inSize, output.data(),
                                                  request.outSize, &returned);
    const uint32_t error = called ? 0 : platform::GetLastError();
    if (answered) answered(called, output.data(), returned);
    if (!called) return Refused(request, error);
    if (request.code == IOCTL_FLASH_READ_ROM) NoteRead(request, lent, output.data(), returned);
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

  // A read of the ROM handed to this client: what its programming is held against.
  void NoteRead(const codec::Request& request, const LentBuffers& lent, const uint8_t* reply, uint32_t replySize) {
    if (request.inSize != sizeof(DriverRequest) || replySize != sizeof(DriverRequest)) return;
    const DriverRequest asked = DecodeRecord<DriverRequest>(request.input);
    const DriverRequest answer = DecodeRecord<DriverRequest>(reply);
    if (answer.Status != 0 || answer.Ah() != 0) return;
    const uint8_t* bytes = lent.At(asked.DestBuffer, asked.Length);
    if (bytes != nullptr) Served().Of(peer_).Note(asked.PhysAddress, bytes, asked.Length);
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
