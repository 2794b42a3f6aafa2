// zentrel-flashd: the flash service. It loads flash.sys from its own folder (the
// driver finds its machine or chip from this process's configuration and
// environment: a client never names one) and serves "\\.\flash" to the updaters of
// the machine's users over a Unix socket: the one systemd passes, or --socket PATH.
// The policy for writing the chip, and the records of each update, are its own.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "firmware/driver_service.h"
#include "flashd/flash_server.h"
#include "platform/device/flash_service_listener.h"
#include "platform/device/device_table.h"
#include "platform/device/driver_module_loader.h"
#include "platform/modules/module_path.h"
#include "version.h"

namespace {

constexpr char kUsage[] =
    "Usage: zentrel-flashd [--socket PATH]\n"
    "Serves the flash driver to the updaters of this machine's users, each request\n"
    "authorised through polkit. Started by systemd's zentrel-flashd.socket, or with\n"
    "--socket PATH where no systemd runs.\n"
    "Every update is held to the service's own trusted keys and to the ROM it served\n"
    "that client, and its backup and history are kept in the service's state folder\n"
    "(ZENTREL_SYSTEM_ROOT when set, else /var/lib/zentrel when installed).\n";

struct Arguments {
  std::string socketPath;
};

// 0 when parsed; otherwise the exit status (a usage error, or 0 after --help/--version).
int ParseArguments(int argc, char** argv, Arguments* parsed, bool* done) {
  *done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      *done = true;
      return 0;
    }
    if (argument == "--version") {
      std::fputs("zentrel-flashd (Zentrel) " ZENTREL_VERSION_TEXT "\n", stdout);
      *done = true;
      return 0;
    }
    if (argument == "--socket" && i + 1 < argc) {
      parsed->socketPath = argv[++i];
      continue;
    }
    std::fprintf(stderr, "zentrel-flashd: unknown argument '%s'\n%s", argument.c_str(), kUsage);
    *done = true;
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  bool done = false;
  const int status = ParseArguments(argc, argv, &arguments, &done);
  if (done) return status;
  // The service's own device is the driver in this process, never another service.
  ::unsetenv("ZENTREL_FLASH_SOCKET");

  int listening = zentrel::platform::ActivatedListeningSocket();
  if (listening < 0 && !arguments.socketPath.empty()) {
    int error = 0;
    listening = zentrel::platform::ListenAt(arguments.socketPath, &error);
    if (listening < 0) {
      std::fprintf(stderr, "zentrel-flashd: cannot listen at %s: %s\n", arguments.socketPath.c_str(),
                   std::strerror(error));
      return 1;
    }
  }
  if (listening < 0) {
    std::fprintf(stderr, "zentrel-flashd: no socket: start it from zentrel-flashd.socket or with --socket PATH\n");
    return 2;
  }

  const std::string driverFile = zentrel::platform::ModuleFolder() + zentrel::kDriverFileName;
  std::string error;
  zentrel::platform::LoadedDriver* driver = zentrel::platform::LoadDriverModule(driverFile, &error);
  if (driver == nullptr) {
    std::fprintf(stderr, "zentrel-flashd: cannot load %s: %s\n", driverFile.c_str(), error.c_str());
    return 1;
  }
  const zentrel::platform::Handle device = zentrel::platform::OpenDevice(zentrel::kFlashDevicePath);
  if (device == zentrel::platform::INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "zentrel-flashd: %s made no device %s (is its machine there?)\n", driverFile.c_str(),
                 zentrel::kFlashDevicePath);
    return 1;
  }
  std::fprintf(stderr, "zentrel-flashd: serving %s\n", zentrel::kFlashDevicePath);
  std::fflush(stderr);
  // Each client has a thread; a bound on them keeps a flood of idle connections from
  // using the service up, while the updaters of every user of a machine still fit.
  constexpr int kMostClients = 64;
  static std::atomic<int> clients{0};
  for (;;) {
    zentrel::platform::PeerCredentials peer;
    const int client = zentrel::platform::AcceptClient(listening, &peer);
    if (client < 0) {
      // A full descriptor table passes; a listening socket that is gone does not.
      if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK) return 1;
      continue;
    }
    if (clients.fetch_add(1) >= kMostClients) {
      clients.fetch_sub(1);
      zentrel::platform::CloseClient(client);
      continue;
    }
    std::thread([client, peer, device] {
      zentrel::flashd::ServeClient(client, peer, device);
      clients.fetch_sub(1);
    }).detach();
  }
}
