#include "platform/files/unguessable_number.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace zentrel::platform {

uint32_t UnguessableNumber() {
  uint32_t number = 0;
  ssize_t got;
  do {
    got = ::getrandom(&number, sizeof number, GRND_NONBLOCK);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof number)) return number;
  // A kernel without getrandom, or a pool not yet ready at boot: the library's source.
  std::random_device entropy;
  return static_cast<uint32_t>(entropy());
}

}  // namespace zentrel::platform
