// What the service remembers per client: one process is its pid and start time across
// its connections, a later process with the same pid is another, and the record stays
// bounded however many clients come, the gone ones going first.
#include "flashd/served_clients.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace zentrel::flashd {
namespace {

platform::PeerCredentials Peer(pid_t pid, uint64_t startTime) {
  platform::PeerCredentials peer;
  peer.pid = pid;
  peer.startTime = startTime;
  return peer;
}

TEST(ServedClients, EachProcessHasItsOwnReadsAcrossItsConnections) {
  ServedClients clients;
  const std::vector<uint8_t> rom(64, 0xA5);
  clients.Of(Peer(100, 5)).Note(0, rom.data(), 64);
  EXPECT_FALSE(clients.Of(Peer(100, 5)).Empty()) << "the same process on a new connection";
  EXPECT_TRUE(clients.Of(Peer(100, 6)).Empty()) << "a later process given the same pid";
  EXPECT_TRUE(clients.Of(Peer(101, 5)).Empty()) << "another process";
  std::vector<uint8_t> changed = rom;
  changed[10] = 0;
  EXPECT_TRUE(clients.Of(Peer(100, 5)).StillHeldBy(rom.data(), 64));
  EXPECT_FALSE(clients.Of(Peer(100, 5)).StillHeldBy(changed.data(), 64));
}

TEST(ServedClients, TheRecordStaysBoundedAndTheGoneGoFirst) {
  ServedClients clients;
  const std::vector<uint8_t> rom(16, 1);
  const pid_t self = ::getpid();
  // A client that is still there, then the rest of the room filled with ones whose
  // process is gone (pids past the system's largest).
  clients.Of(Peer(self, 1)).Note(0, rom.data(), 16);
  for (size_t i = 1; i < ServedClients::kMostClients; ++i) {
    clients.Of(Peer(static_cast<pid_t>(0x3FFFFF00 + i), 1)).Note(0, rom.data(), 16);
  }
  clients.Of(Peer(self, 2)).Note(0, rom.data(), 16);
  EXPECT_FALSE(clients.Of(Peer(self, 1)).Empty()) << "the live client was dropped before the gone";
  EXPECT_TRUE(clients.Of(Peer(0x3FFFFF01, 1)).Empty()) << "a gone client was kept";

  // All of them there: the one served longest ago goes.
  ServedClients live;
  for (size_t i = 0; i < ServedClients::kMostClients; ++i) live.Of(Peer(self, 100 + i)).Note(0, rom.data(), 16);
  live.Of(Peer(self, 100)).Note(0, rom.data(), 16);  // served again: now the newest
  live.Of(Peer(self, 999)).Note(0, rom.data(), 16);
  EXPECT_FALSE(live.Of(Peer(self, 100)).Empty());
  EXPECT_TRUE(live.Of(Peer(self, 101)).Empty()) << "the one served longest ago stayed";
}

}  // namespace
}  // namespace zentrel::flashd
