#include "platform/files/unguessable_number.h"

#include <random>

namespace zentrel::platform {

uint32_t UnguessableNumber() {
  std::random_device entropy;
  return static_cast<uint32_t>(entropy());
}

}  // namespace zentrel::platform
