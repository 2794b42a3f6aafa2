#include "platform/device/polkit_authority.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zentrel::platform {
namespace {

constexpr const char* kPkcheck = "/usr/bin/pkcheck";

// Field 22 of /proc/PID/stat: the process's start time in clock ticks since boot. The
// name in field 2 may hold blanks and parentheses, so the count starts after its last ')'.
std::string StartTimeOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  const size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return {};
  std::istringstream fields(line.substr(nameEnd + 1));
  std::string field;
  for (int number = 3; fields >> field; ++number) {
    if (number == 22) return field;
  }
  return {};
}

}  // namespace

Authorization AuthorizeProcess(pid_t pid, uid_t uid, const std::string& actionId) {
  const std::string startTime = StartTimeOf(pid);
  if (startTime.empty()) return Authorization::Refused;  // gone already
  const std::string subject = std::to_string(pid) + "," + startTime + "," + std::to_string(uid);
  std::vector<std::string> arguments = {kPkcheck, "--action-id", actionId, "--process", subject,
                                        "--allow-user-interaction"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawn(&child, kPkcheck, nullptr, nullptr, argv.data(), environ) != 0) return Authorization::Unavailable;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Authorization::Unavailable;
  }
  if (!WIFEXITED(status)) return Authorization::Unavailable;
  // 0: authorised; 1: not authorised; 2: the user dismissed the dialog or none could
  // be shown; 3: the user could not be asked. Anything else: polkit did not answer.
  switch (WEXITSTATUS(status)) {
    case 0: return Authorization::Granted;
    case 1:
    case 2:
    case 3: return Authorization::Refused;
    default: return Authorization::Unavailable;
  }
}

}  // namespace zentrel::platform
