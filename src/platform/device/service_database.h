// The persisted service records of the service control manager: one text file in the
// system root that every process of the system reads and rewrites under an exclusive
// lock, so that a service left behind by one run is found by the next and concurrent
// processes never see a torn file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zentrel::platform {

struct ServiceRecord {
  std::string name;          // as it was created; looked up without regard to case
  std::string displayName;
  uint32_t type = 0;
  uint32_t startType = 0;
  uint32_t errorControl = 0;
  std::string binaryPath;
  uint32_t state = 1;        // SERVICE_STOPPED unless the record says otherwise
  int64_t processId = 0;     // the process that loaded (or is loading) the driver; 0 when none
  bool markedForDelete = false;
};

// ASCII case folding, as service names are compared.
bool SameServiceName(const std::string& a, const std::string& b);

// Text form of the records (the file's content), and back. Parsing is forgiving:
// unknown keys are skipped, a malformed number keeps the field's safe default.
std::string FormatServiceRecords(const std::vector<ServiceRecord>& records);
std::vector<ServiceRecord> ParseServiceRecords(const std::string& text);

// Locks the database of the system root `root` (a folder with a trailing '/'), reads
// the records, passes them to `change` and, when it returns true, writes them back
// atomically before the lock is released. False with a Windows error number when the
// database cannot be read or written.
bool UpdateServiceDatabase(const std::string& root,
                           const std::function<bool(std::vector<ServiceRecord>&)>& change,
                           uint32_t* error);

// File names inside the system root.
inline constexpr const char* kServiceDatabaseFile = "services.ini";
inline constexpr const char* kServiceDatabaseLockFile = "services.lock";

}  // namespace zentrel::platform
