#include "platform/machine/machine_events.h"

#include <unistd.h>

#include <cerrno>

#include "platform/files/created_file.h"

namespace zentrel::platform {

std::string MachineEventsPath(const std::string& machineFolder) {
  std::string path = machineFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "events.log";
}

bool AppendMachineEvent(const std::string& machineFolder, const std::string& line) {
  if (machineFolder.empty()) return false;
  std::string record = line;
  for (char& c : record) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  record += '\n';
  // Never through a link planted at the name, never into a FIFO.
  const int descriptor =
      OpenRegularFileForWriting(MachineEventsPath(machineFolder), WriteOpen::Append, 0644, nullptr);
  if (descriptor < 0) return false;
  // O_APPEND puts each write at the end as one piece; a short write (a full disk) is
  // finished rather than left as half a line.
  size_t written = 0;
  bool ok = true;
  while (written < record.size()) {
    const ssize_t n = ::write(descriptor, record.data() + written, record.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    written += static_cast<size_t>(n);
  }
  if (::close(descriptor) != 0) ok = false;
  return ok;
}

}  // namespace zentrel::platform
