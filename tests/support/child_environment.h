// What a child process started by the test runners gets: the test's own environment
// with the options' changes, and the argv/envp arrays execve takes. Built before fork,
// so that only async-signal-safe calls run between fork and exec.
#pragma once

#include <string>
#include <vector>

#include "support/process_runner.h"

namespace zentrel::testing {

// "NAME=value" strings: the inherited environment, less options.removeEnvironment,
// with options.environment set over it.
std::vector<std::string> ChildEnvironment(const ProcessOptions& options);

// The strings' pointers with the closing null; valid while `strings` lives unchanged.
std::vector<char*> ExecPointers(std::vector<std::string>& strings);

}  // namespace zentrel::testing
