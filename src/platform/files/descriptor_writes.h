// Writing all of a byte string to a descriptor, through short writes and interrupts.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace zentrel::platform {

inline bool WriteAllTo(int descriptor, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;  // a write that moves nothing would loop for ever
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace zentrel::platform
