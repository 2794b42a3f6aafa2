// machine.ini as the kernel driver reads it, over any text: every field as the Linux
// module reads it (description_parity.h names the differences allowed by design).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/kernel/description_parity.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string difference =
      zentrel::kernel_testing::DescriptionDifference(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!difference.empty()) std::fprintf(stderr, "the readings differ at %s\n", difference.c_str());
  FUZZ_CHECK(difference.empty());
  return 0;
}
