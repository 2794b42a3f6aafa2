// The service database's reader over any file bytes: what it writes back reads as the
// same records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/service_database.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel::platform;
  const std::vector<ServiceRecord> records = ParseServiceRecords(std::string(reinterpret_cast<const char*>(data), size));
  const std::string written = FormatServiceRecords(records);
  FUZZ_CHECK(FormatServiceRecords(ParseServiceRecords(written)) == written);
  return 0;
}
