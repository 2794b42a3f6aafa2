#include "platform/device/flash_wire.h"

#include <sys/socket.h>

#include <cerrno>

namespace zentrel::platform {
namespace {

bool ReceiveAll(int socket, uint8_t* bytes, size_t length) {
  while (length > 0) {
    const ssize_t got = ::recv(socket, bytes, length, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

template <typename Record, typename SizeOf, typename Encode>
std::vector<uint8_t> Frame(const Record& record, SizeOf sizeOf, Encode encode) {
  const uint32_t size = sizeOf(record);
  std::vector<uint8_t> frame(size);
  if (size == 0 || encode(record, frame.data(), size) != size) return {};
  return frame;
}

}  // namespace

bool SendFrame(int socket, const std::vector<uint8_t>& frame) {
  const uint8_t* bytes = frame.data();
  size_t length = frame.size();
  if (length == 0) return false;
  while (length > 0) {
    // MSG_NOSIGNAL: a peer that died makes this call fail, not the process end.
    const ssize_t sent = ::send(socket, bytes, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

bool ReceiveHeader(int socket, flash_codec::Header* header) {
  uint8_t head[flash_codec::kHeaderSize];
  return ReceiveAll(socket, head, sizeof head) && flash_codec::DecodeHeader(head, sizeof head, header);
}

bool ReceiveBody(int socket, const flash_codec::Header& header, std::vector<uint8_t>* body) {
  body->assign(header.bodyLength, 0);
  return ReceiveAll(socket, body->data(), body->size());
}

bool ReceiveFrame(int socket, flash_codec::Header* header, std::vector<uint8_t>* body) {
  return ReceiveHeader(socket, header) && ReceiveBody(socket, *header, body);
}

std::vector<uint8_t> ReplyFrame(const flash_codec::Reply& reply) {
  return Frame(reply, flash_codec::ReplyFrameSize, flash_codec::EncodeReply);
}

}  // namespace zentrel::platform
