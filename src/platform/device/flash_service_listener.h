// The flash service's side of its socket: the listening socket handed over by systemd
// (socket activation) or bound at a path of its own, and each client accepted with the
// credentials the kernel vouches for.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zentrel::platform {

// The socket systemd passed (LISTEN_PID is this process, LISTEN_FDS at least 1: the
// first is descriptor 3), or -1 when none was passed.
int ActivatedListeningSocket();

// Binds and listens at path, open to every local user (the service authorises each
// request itself). A socket left at path by an earlier run is replaced; anything else
// there is refused. -1 with *error (errno) on failure.
int ListenAt(const std::string& path, int* error);

// Who is at the other end of a connection, as SO_PEERCRED tells it.
struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  // When the process started (clock ticks after boot): with the pid, which process it
  // is, a later one given the same pid being another.
  uint64_t startTime = 0;
  std::string userName;  // the user's login name, or "uid N"
  std::string program;   // the program it runs, as the kernel names it; empty when unknown
};

// The next client (retried on EINTR), close-on-exec, with what the system tells of its
// process; -1 when accept fails.
int AcceptClient(int listening, PeerCredentials* peer);
// Ends a client's connection.
void CloseClient(int client);

}  // namespace zentrel::platform
