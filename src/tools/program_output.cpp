#include "tools/program_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/modules/module_path.h"
#include "tools/elf_debug_sections.h"
#include "tools/whole_file.h"

extern char** environ;

namespace zentrel::tools {
namespace {

std::string SystemError() { return std::strerror(errno); }

// Runs a program and waits for it; true when it ran and ended with status 0.
bool RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteAll(int descriptor, const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    const ssize_t written = ::write(descriptor, p, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

bool WriteStrippedUpdater(const std::string& updater, const std::string& out, std::string* error) {
  // An installed updater is stripped already: it is copied as it is, with no need of
  // binutils. Only one with debugging sections (a build's) is handed to them.
  MappedFile file;
  if (!file.Open(updater, error)) return false;
  const std::span<uint8_t> bytes = file.Bytes();
  if (ElfHasDebugSections(bytes.data(), bytes.size()) == false) {
    const int descriptor = ::open(out.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool written = descriptor >= 0 && WriteAll(descriptor, bytes.data(), bytes.size());
    std::string writeError = SystemError();
    if (descriptor >= 0 && ::close(descriptor) != 0 && written) {
      written = false;
      writeError = SystemError();
    }
    if (!written) *error = "cannot write " + out + ": " + writeError;
    return written;
  }
  if (RunProgram({"objcopy", "--strip-debug", updater, out})) return true;
  if (RunProgram({"strip", "--strip-debug", "-o", out, updater})) return true;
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

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool TemporaryFile::Create(const std::string& beside, std::string* error) {
  std::string pattern = beside + ".tmp-XXXXXX";
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) {
    *error = "cannot create a temporary file beside " + beside + ": " + SystemError();
    return false;
  }
  ::close(descriptor);
  path_ = pattern;
  return true;
}

bool FileSize(const std::string& path, uint64_t* size, std::string* error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    *error = "cannot read the stripped updater: " + SystemError();
    return false;
  }
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool AppendPieces(const std::string& path, const std::vector<FilePiece>& pieces, std::string* error) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (descriptor < 0) {
    *error = "cannot write " + path + ": " + SystemError();
    return false;
  }
  bool written = true;
  for (const FilePiece& piece : pieces) written = written && WriteAll(descriptor, piece.bytes, piece.length);
  written = written && ::fchmod(descriptor, 0755) == 0 && ::fsync(descriptor) == 0;
  const std::string writeError = SystemError();
  if (::close(descriptor) != 0 || !written) {
    *error = "cannot write " + path + ": " + writeError;
    return false;
  }
  return true;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = "cannot rename the output to " + to + ": " + SystemError();
  return false;
}

}  // namespace zentrel::tools
