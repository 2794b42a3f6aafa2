#include "platform/host/autostart_entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files/atomic_file.h"
#include "platform/files/system_root.h"

namespace zentrel::platform {
namespace {

constexpr char kSystemAutostartFolder[] = "/etc/xdg/autostart/";
constexpr char kEntryName[] = "zentrel.desktop";

std::string AutostartFolder() {
  const char* simulated = std::getenv("ZENTREL_SYSTEM_ROOT");
  if (simulated != nullptr && *simulated != '\0') return SystemRoot() + "xdg/autostart/";
  return kSystemAutostartFolder;
}

}  // namespace

std::string AutostartEntryPath() { return AutostartFolder() + kEntryName; }

std::string DesktopExecArgument(const std::string& argument) {
  std::string escaped;
  bool quote = argument.empty();
  for (const char c : argument) {
    switch (c) {
      case '"': case '`': case '$': case '\\':
        escaped += '\\';
        escaped += c;
        quote = true;
        break;
      case '%':
        escaped += "%%";
        break;
      case ' ': case '\t': case '\n': case '\'': case '>': case '<': case '~': case '|': case '&': case ';':
      case '*': case '?': case '#': case '(': case ')':
        escaped += c;
        quote = true;
        break;
      default:
        escaped += c;
    }
  }
  return quote ? "\"" + escaped + "\"" : escaped;
}

bool WriteAutostartEntry(const std::string& program, const std::vector<std::string>& arguments) {
  std::string exec = DesktopExecArgument(program);
  for (const std::string& argument : arguments) exec += " " + DesktopExecArgument(argument);
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Zentrel\n"
      "Comment=Started at log-in, as \"Launch program at system startup\" asks\n"
      "Exec=" + exec + "\n"
      "Icon=org.zentrel.Zentrel\n"
      "Terminal=false\n";
  const std::string folder = AutostartFolder();
  if (!CreateFolders(folder.substr(0, folder.size() - 1))) return false;
  return WriteFileAtomically(AutostartEntryPath(), entry);
}

bool RemoveAutostartEntry() { return ::unlink(AutostartEntryPath().c_str()) == 0 || errno == ENOENT; }

}  // namespace zentrel::platform
