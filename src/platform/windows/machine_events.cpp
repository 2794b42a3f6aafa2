/*
 * Appends one-line records to events.log in a machine's folder, making the file when it is not
 * there.
 */
#include "platform/machine_events.h"

#include "platform/windows/win32_file.h"

namespace zentrel::platform {

std::string MachineEventsPath(const std::string& machineFolder) {
  std::string path = machineFolder;
  // Adds a slash only where one is missing: "m" and "m/" both give "m/events.log".
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + "events.log";
}

// Appending access alone: every record lands at the end, whoever else appends.
bool AppendMachineEvent(const std::string& machineFolder, const std::string& line) {
  if (machineFolder.empty()) return false;
  std::string record = line;
  // Line breaks become spaces so that one call stays one record: "a\nb" is stored as "a b".
  for (char& c : record) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  record += '\n';
  HANDLE file = ::CreateFileA(MachineEventsPath(machineFolder).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = win32::WriteAll(file, record.data(), record.size(), nullptr);
  // A failed close turns the result to false even after a full write.
  if (!::CloseHandle(file)) ok = false;
  return ok;
}

}  // namespace zentrel::platform
