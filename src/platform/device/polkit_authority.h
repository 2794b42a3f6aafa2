// Whether a process may do what it asks, as the system's polkit authority decides:
// the administrator's rules, and where they say so the desktop's agent asking for a
// password.
#pragma once

#include <sys/types.h>

#include <string>

namespace zentrel::platform {

enum class Authorization { Granted, Refused, Unavailable };

// Asks polkit (pkcheck) about the action for the process, named by its id, start time
// and user, so that a process id reused by another program is not granted in its
// place. The answer may wait for the user at the agent.
Authorization AuthorizeProcess(pid_t pid, uid_t uid, const std::string& actionId);

}  // namespace zentrel::platform
