// The loader's scan of a file's bytes for an appended image block, with every option
// string it finds applied as the loader applies it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/run_options.h"
#include "records/run_state.h"
#include "image/marker_scan.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel;
  ResetRunState();
  StoreDefaultOptions();
  const std::vector<uint8_t> file(data, data + size);  // exactly the file's bytes
  const uint8_t* begin = file.data();
  const EmbeddedScan scan = ScanForEmbeddedImage(begin, file.size(), [&](const char* options) {
    // A header's option string lies wholly inside the bytes read.
    const auto* at = reinterpret_cast<const uint8_t*>(options);
    FUZZ_CHECK(at >= begin && at + kOptionStringLength <= begin + file.size());
    ApplyOptionString(options);
  });
  FUZZ_CHECK(scan.imageOffset <= file.size() && scan.imageSize <= file.size() - scan.imageOffset);
  if (!scan.markerFound) FUZZ_CHECK(scan.imageOffset == 0 && scan.imageSize == file.size());
  ResetRunState();
  return 0;
}
