#include "flashd/served_clients.h"

#include "platform/host/process_identity.h"

namespace zentrel::flashd {

ServedRom& ServedClients::Of(const platform::PeerCredentials& peer) {
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->pid == peer.pid && it->startTime == peer.startTime) {
      clients_.splice(clients_.begin(), clients_, it);
      return clients_.front().served;
    }
  }
  MakeRoom();
  clients_.push_front(Client{peer.pid, peer.startTime, {}});
  return clients_.front().served;
}

void ServedClients::MakeRoom() {
  if (clients_.size() < kMostClients) return;
  clients_.remove_if([](const Client& client) { return !platform::ProcessAlive(client.pid); });
  while (clients_.size() >= kMostClients) clients_.pop_back();
}

}  // namespace zentrel::flashd
