// What the service handed each client process out of the ROM, across its connections:
// an updater reads the ROM on one connection as it starts and programs on another. A
// process is its pid and its start time, so that a later process given the same pid is
// another client.
#pragma once

#include <cstdint>
#include <list>
#include <utility>

#include "firmware/served_rom.h"
#include "platform/device/flash_service_listener.h"

namespace zentrel::flashd {

class ServedClients {
 public:
  // The clients remembered at most; past them, those whose process is gone go first,
  // then the one served longest ago.
  static constexpr size_t kMostClients = 256;

  // The reads served to the client (none yet for a new one). The caller holds the
  // driver's lock; the reference lasts until the next call.
  ServedRom& Of(const platform::PeerCredentials& peer);

 private:
  struct Client {
    int64_t pid = 0;
    uint64_t startTime = 0;
    ServedRom served;
  };
  void MakeRoom();
  std::list<Client> clients_;  // the one served last first
};

}  // namespace zentrel::flashd
