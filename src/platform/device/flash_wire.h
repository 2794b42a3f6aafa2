// Frames of the flash codec over a stream socket: whole frames written and read, a
// peer that goes away mid-frame a failed call (never a signal), every length checked
// by the codec before a byte of the body is read.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device/flash_codec.h"

namespace zentrel::platform {

bool SendFrame(int socket, const std::vector<uint8_t>& frame);
// One frame: its header decoded into *header and its body into *body. False when the
// peer closed, the header is not one of ours, or the body ends early.
bool ReceiveFrame(int socket, flash_codec::Header* header, std::vector<uint8_t>* body);
// The same in two steps, so that a receiver can refuse a frame by its header before it
// takes in a body of that length.
bool ReceiveHeader(int socket, flash_codec::Header* header);
bool ReceiveBody(int socket, const flash_codec::Header& header, std::vector<uint8_t>* body);

// A whole reply frame; empty when the record breaks a limit of the codec.
std::vector<uint8_t> ReplyFrame(const flash_codec::Reply& reply);

}  // namespace zentrel::platform
