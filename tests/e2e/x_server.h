// A real X server (Xvfb) for one test, started with an authorisation file holding a
// cookie of its own: a client gets in only with that cookie, as on a desktop where
// another user's program (su, pkexec, a stale ssh forwarding) is refused.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/temp_folder.h"

namespace zentrel::e2e {

class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Empty when the server runs; else why it does not.
  const std::string& Error() const { return error_; }
  // ":N", for DISPLAY.
  const std::string& Display() const { return display_; }
  // For XAUTHORITY: a file with the server's cookie for Display(), and an empty one.
  std::string AuthorisedFile() const { return folder_ / "client-auth"; }
  std::string EmptyFile() const { return folder_ / "empty-auth"; }

 private:
  testing::TempFolder folder_{"zentrel-x"};
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

}  // namespace zentrel::e2e
