#include "tools/program_output.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/files/atomic_file.h"
#include "platform/modules/module_path.h"
#include "tools/elf_debug_sections.h"
#include "tools/whole_file.h"

extern char** environ;

namespace zentrel::tools {
namespace {

// Runs a program and waits for it; true when it ran and ended with status 0.
bool RunProgram(const std::vector<std::string>& argv) {
  // These pointers borrow the strings of argv, which outlive the call; the list needs the closing
  // null pointer.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  // Looks the program up on PATH. A program that cannot be started yields false here or through
  // its exit status, so the caller can try another one.
  if (posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  // A signal can interrupt the wait; giving up then would leave the child unreaped.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A child ended by a signal has no exit status and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool WriteStrippedUpdater(const std::string& updater, const std::string& out, std::string* error) {
  // An installed updater is stripped already: it is copied as it is, with no need of
  // binutils. Only one with debugging sections (a build's) is handed to them, and
  // stripped as the package strips it (its symbol table too, which nothing loads), so
  // that the block appended to it lies inside the image buffer as it does there.
  MappedFile file;
  if (!file.Open(updater, error)) return false;
  const std::span<uint8_t> bytes = file.Bytes();
  if (ElfHasDebugSections(bytes.data(), bytes.size()) == false) {
    const std::string_view copy(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A scratch copy, read back at once: it need not outlast a power cut.
    if (platform::WriteFileAtomically(out, copy, platform::Durability::ProcessCrash)) return true;
    *error = "cannot write " + out + ": " + std::strerror(errno);
    return false;
  }
  if (RunProgram({"objcopy", "--strip-all", updater, out})) return true;
  if (RunProgram({"strip", "--strip-all", "-o", out, updater})) return true;
  *error = "cannot strip the updater " + updater +
           ": it carries debugging information and objcopy and strip of binutils failed";
  return false;
}

// A build folder holds the updater beside the tools; an installation keeps it in the
// program folder lib/zentrel/ beside the tools' bin/.
std::string DefaultUpdaterPath() {
  const std::string beside = platform::ModuleFolder() + "zentrel";
  if (::access(beside.c_str(), F_OK) == 0) return beside;
  const std::string installed = platform::ModuleFolder() + "../lib/zentrel/zentrel";
  if (::access(installed.c_str(), F_OK) == 0) return installed;
  return beside;
}

}  // namespace zentrel::tools
