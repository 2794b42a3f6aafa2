// The service database's reader over any file bytes. Records whose texts the service
// manager could have written (no control characters) read back the same once written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device/service_database.h"
#include "support/fuzz_check.h"

namespace {

bool IsRecordText(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel::platform;
  const std::vector<ServiceRecord> records = ParseServiceRecords(std::string(reinterpret_cast<const char*>(data), size));
  bool writable = true;
  for (const ServiceRecord& record : records) {
    FUZZ_CHECK(!record.name.empty());
    writable = writable && IsRecordText(record.name) && IsRecordText(record.displayName) &&
               IsRecordText(record.binaryPath);
  }
  const std::string written = FormatServiceRecords(records);
  const std::vector<ServiceRecord> reread = ParseServiceRecords(written);
  if (writable) FUZZ_CHECK(FormatServiceRecords(reread) == written);
  return 0;
}
