/*
 * Creates an empty file under a fresh name and unlinks it in the destructor; the descriptor is
 * closed at once and only the name kept.
 */
#include "platform/files/scratch_file.h"
#include "platform/files/unguessable_number.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace zentrel::platform {

ScratchFile::~ScratchFile() {
  // path_ is set only once a file was created, so a failed Create leaves nothing to unlink.
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool ScratchFile::Create(const std::string& beside, int* error) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = beside + ".tmp-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate = stem + std::to_string(counter++) + "-" + std::to_string(UnguessableNumber());
    // O_EXCL: a fresh file, never a planted link or another writer's file.
    const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor >= 0) {
      ::close(descriptor);
      path_ = candidate;
      return true;
    }
    // Only a taken name is worth another try; a missing folder would fail all 16 times.
    if (errno != EEXIST) break;
  }
  *error = errno;
  return false;
}

}  // namespace zentrel::platform
