// Runs a program as a real child process and collects how it ended and what it
// printed: the end-to-end tests of every subsystem start the built programs with it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace zentrel::testing {

struct ProcessOptions {
  std::vector<std::string> arguments;              // after the program's own name
  std::map<std::string, std::string> environment;  // set in (or over) the inherited one
  std::vector<std::string> removeEnvironment;      // taken out of the inherited one
  std::string standardInput;                       // then end of input
  std::string workingDirectory;                    // empty: the test's own
  std::chrono::milliseconds timeout{60000};        // then the child is killed
};

struct ProcessResult {
  bool started = false;   // false: the program could not be run at all (see error)
  bool exited = false;    // ended through exit(); exitStatus is valid
  int exitStatus = -1;
  bool signalled = false; // ended by a signal (a crash, or killed at the time-out)
  int signal = 0;
  bool timedOut = false;
  std::string standardOutput;
  std::string standardError;
  std::string error;      // why it did not start
};

ProcessResult RunProcess(const std::string& program, const ProcessOptions& options = {});

// A program's file name as the system names it: "zentrel" is "zentrel.exe" on Windows.
inline std::string ProgramFileName(const std::string& name) {
#ifdef _WIN32
  return name + ".exe";
#else
  return name;
#endif
}

// The build's program folder: ZENTREL_BIN_DIR from the environment, else the one the
// test executable was compiled with. With a trailing '/'. Inline, so that the macro of
// the including test executable is the one that counts.
inline std::string BinDir() {
  std::string folder;
  if (const char* env = std::getenv("ZENTREL_BIN_DIR"); env && *env) {
    folder = env;
  } else {
#ifdef ZENTREL_BIN_DIR
    folder = ZENTREL_BIN_DIR;
#endif
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The flash.sys an update program is installed with: the build's driver module, and on
// Windows the kernel driver, which the system's service manager loads.
inline std::string BuiltDriverFile() {
#ifdef _WIN32
  return BinDir() + "kernel/flash.sys";
#else
  return BinDir() + "flash.sys";
#endif
}

}  // namespace zentrel::testing
