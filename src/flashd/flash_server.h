// The flash service's work: each client on a connection of its own, each request
// authorised for the client's process by polkit (the administrator needs none), the
// buffers the request brought lent to the driver at the client's own addresses, the
// request served by the driver in this process, and the buffers sent back with the
// reply. One request is inside the driver at a time, whoever sent it, so that one
// client programs at a time; a client that goes away mid-request leaves the request
// finished and the service serving the next.
#pragma once

#include <string>

#include "platform/device/flash_service_listener.h"
#include "platform/device/device_table.h"

namespace zentrel::flashd {

inline constexpr const char* kReadAction = "org.zentrel.flash.read";
inline constexpr const char* kProgramAction = "org.zentrel.flash.program";

// The action a device request needs: programming the ROM (a restore too), or reading
// it (every other request of the driver contract only reads).
const char* ActionFor(uint32_t code);

// Serves one client until it goes away; the socket is closed on return.
void ServeClient(int socket, const platform::PeerCredentials& peer, platform::Handle device);

}  // namespace zentrel::flashd
