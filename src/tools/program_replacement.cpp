// The program file put in place whole: both systems write it through the platform's
// atomic replacement.
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/files/atomic_file.h"
#include "platform/files/read_only_file.h"
#include "tools/program_output.h"

namespace zentrel::tools {

bool WriteProgramFile(const std::string& out, const std::vector<FilePiece>& pieces, std::string* error) {
  platform::AtomicReplacement program;
  if (!program.Begin(out, platform::AtomicReplacement::Contents::Program)) {
    const int code = errno;
    // Something that is no file at the name cannot be replaced by one.
    const bool refused = code == EISDIR || code == ELOOP || code == platform::kNotRegularFile;
    *error = (refused ? "cannot rename the output to " + out : "cannot create a temporary file beside " + out) +
             ": " + std::strerror(code);
    return false;
  }
  for (const FilePiece& piece : pieces) {
    if (!program.Write(std::string_view(static_cast<const char*>(piece.bytes), piece.length))) {
      *error = "cannot write " + out + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!program.Commit(platform::Durability::PowerLoss)) {
    *error = "cannot rename the output to " + out + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace zentrel::tools
