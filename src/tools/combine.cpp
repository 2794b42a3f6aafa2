#include "tools/combine.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "image/image_loading.h"
#include "image/marker_scan.h"
#include "platform/module_path.h"

extern char** environ;

namespace zentrel::tools {
namespace {

std::string SystemError() { return std::strerror(errno); }

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path + ": " + SystemError();
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

bool ParseBlocks(const std::string& text, uint32_t* blocks) {
  if (text.empty() || text.size() > 3) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value < 1 || value > kLargestRomBlocks) return false;
  *blocks = value;
  return true;
}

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

// A copy of the updater without its debug information: the loader reads the whole
// program file at once, so every byte of it counts against the image buffer.
bool WriteStrippedUpdater(const std::string& updater, const std::string& out, std::string* error) {
  if (RunProgram({"objcopy", "--strip-debug", updater, out})) return true;
  if (RunProgram({"strip", "--strip-debug", "-o", out, updater})) return true;
  *error = "cannot strip the updater " + updater + " (objcopy and strip of binutils failed)";
  return false;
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

// The block behind the updater. The marker goes out as its two halves, one after the
// other, so that not even this tool holds it whole.
bool AppendBlock(int descriptor, const std::vector<uint8_t>& header, const std::vector<uint8_t>& image) {
  return WriteAll(descriptor, kMarkerFirstHalf, kMarkerHalfLength) &&
         WriteAll(descriptor, kMarkerSecondHalf, kMarkerHalfLength) && WriteAll(descriptor, "\r\n", 2) &&
         WriteAll(descriptor, header.data(), header.size()) && WriteAll(descriptor, image.data(), image.size());
}

class TemporaryFile {
 public:
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  bool Create(const std::string& beside, std::string* error) {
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
  const std::string& Path() const { return path_; }
  // The file now has its final name and is no longer ours to remove.
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

// A build folder holds the updater beside the tools; an installation keeps it in the
// program folder lib/zentrel/ beside the tools' bin/.
std::string DefaultUpdaterPath() {
  const std::string beside = platform::ModuleFolder() + "zentrel";
  if (::access(beside.c_str(), F_OK) == 0) return beside;
  const std::string installed = platform::ModuleFolder() + "../lib/zentrel/zentrel";
  if (::access(installed.c_str(), F_OK) == 0) return installed;
  return beside;
}

}  // namespace

std::string CombineUsage() {
  return "Usage: zentrel-combine --image FILE --out FILE [--zset FILE | --options STRING]\n"
         "                       [--updater FILE] [--rom-blocks N]\n"
         "Makes an update program: the updater without its debug information, then the\n"
         "image block (marker line, an optional \"Z!SH\" header, the image).\n"
         "  --image FILE       the BIOS image to carry\n"
         "  --out FILE         the update program to write (mode 0755)\n"
         "  --zset FILE        the header from a zset file (38 bytes, starting \"Z!SH\")\n"
         "  --options STRING   the header from a 34-character option string\n"
         "                     (without --zset or --options the block has no header)\n"
         "  --updater FILE     the updater to copy (default: zentrel beside this tool,\n"
         "                     else ../lib/zentrel/zentrel of an installation)\n"
         "  --rom-blocks N     the ROM size the program is for, in 64 KiB blocks (1 to 65;\n"
         "                     default 65): the loader reads the ROM size plus 2 MiB of\n"
         "                     the program, so the whole program must fit in that\n";
}

bool ParseCombineArguments(const std::vector<std::string>& args, CombineOptions* options, std::string* error) {
  *options = CombineOptions{};
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& name = args[k];
    if (k + 1 >= args.size()) {
      *error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown argument " + name;
      return false;
    }
    const std::string& value = args[++k];
    if (name == "--image") {
      options->imagePath = value;
    } else if (name == "--out") {
      options->outPath = value;
    } else if (name == "--updater") {
      options->updaterPath = value;
    } else if (name == "--zset") {
      options->zsetPath = value;
    } else if (name == "--options") {
      if (value.size() != kOptionStringLength) {
        *error = "the option string must be exactly 34 characters, not " + std::to_string(value.size());
        return false;
      }
      options->optionString = value;
    } else if (name == "--rom-blocks") {
      uint32_t blocks = 0;
      if (!ParseBlocks(value, &blocks)) {
        *error = "--rom-blocks must be a number of 64 KiB blocks from 1 to 65, not " + value;
        return false;
      }
      options->romBlocks = blocks;
    } else {
      *error = "unknown argument " + name;
      return false;
    }
  }
  if (options->imagePath.empty() || options->outPath.empty()) {
    *error = "both --image and --out are needed";
    return false;
  }
  if (options->zsetPath && options->optionString) {
    *error = "give either --zset or --options, not both";
    return false;
  }
  return true;
}

bool WriteUpdateProgram(const CombineOptions& options, std::string* error) {
  const std::string updater = options.updaterPath.empty() ? DefaultUpdaterPath() : options.updaterPath;
  if (::access(updater.c_str(), R_OK) != 0) {
    *error = "cannot read the updater " + updater + ": " + SystemError();
    return false;
  }

  std::vector<uint8_t> header;
  if (options.zsetPath) {
    if (!ReadWholeFile(*options.zsetPath, &header, error)) return false;
    if (header.size() != kZsetFileSize || std::memcmp(header.data(), kHeaderTag, kHeaderTagLength) != 0) {
      *error = "the zset file " + *options.zsetPath + " must be exactly 38 bytes starting \"Z!SH\" (it has " +
               std::to_string(header.size()) + " bytes)";
      return false;
    }
  } else if (options.optionString) {
    header.assign(kHeaderTag, kHeaderTag + kHeaderTagLength);
    header.insert(header.end(), options.optionString->begin(), options.optionString->end());
  }

  std::vector<uint8_t> image;
  if (!ReadWholeFile(options.imagePath, &image, error)) return false;
  if (image.empty()) {
    *error = "the image " + options.imagePath + " is empty";
    return false;
  }

  TemporaryFile output;
  if (!output.Create(options.outPath, error)) return false;
  if (!WriteStrippedUpdater(updater, output.Path(), error)) return false;

  struct stat stripped {};
  if (::stat(output.Path().c_str(), &stripped) != 0) {
    *error = "cannot read the stripped updater: " + SystemError();
    return false;
  }
  const uint32_t blocks = options.romBlocks.value_or(kLargestRomBlocks);
  const uint64_t readByLoader = static_cast<uint64_t>(blocks) * kRomBlockSize + kImageBufferSlack;
  const uint64_t updaterBytes = static_cast<uint64_t>(stripped.st_size);
  const uint64_t total = updaterBytes + kMarkerLineLength + header.size() + image.size();
  if (total > readByLoader) {
    std::ostringstream message;
    message << "the update program would be " << total << " bytes (updater " << updaterBytes
            << " bytes after stripping, image " << image.size() << " bytes), but the loader reads only "
            << readByLoader << " bytes of it for a ROM of " << blocks
            << " blocks (the ROM size plus 2 MiB): the end of the image would be lost";
    *error = message.str();
    return false;
  }

  const int descriptor = ::open(output.Path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (descriptor < 0) {
    *error = "cannot write " + output.Path() + ": " + SystemError();
    return false;
  }
  const bool written = AppendBlock(descriptor, header, image) && ::fchmod(descriptor, 0755) == 0 &&
                       ::fsync(descriptor) == 0;
  const std::string writeError = SystemError();
  if (::close(descriptor) != 0 || !written) {
    *error = "cannot write " + output.Path() + ": " + writeError;
    return false;
  }
  if (::rename(output.Path().c_str(), options.outPath.c_str()) != 0) {
    *error = "cannot rename the output to " + options.outPath + ": " + SystemError();
    return false;
  }
  output.Release();
  return true;
}

int RunCombine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << CombineUsage();
    return 0;
  }
  CombineOptions options;
  std::string error;
  if (!ParseCombineArguments(args, &options, &error)) {
    err << "zentrel-combine: " << error << "\n" << CombineUsage();
    return 2;
  }
  if (!WriteUpdateProgram(options, &error)) {
    err << "zentrel-combine: " << error << "\n";
    return 1;
  }
  out << "zentrel-combine: wrote " << options.outPath << "\n";
  return 0;
}

}  // namespace zentrel::tools
