// The Award checksum test over any image bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/award_checksum.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);  // exactly the image's bytes
  zentrel::BiosImage record;
  record.data = bytes.empty() ? nullptr : bytes.data();
  record.size = static_cast<uint32_t>(bytes.size());
  record.flags = zentrel::layout::kAward;
  // The answer depends on the bytes only: asking twice gives the same one.
  const bool first = zentrel::CheckAwardChecksum(record);
  FUZZ_CHECK(first == zentrel::CheckAwardChecksum(record));
  return 0;
}
