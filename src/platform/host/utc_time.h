// The wall-clock time in UTC, as the program's records write it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zentrel::platform {

struct UtcTime {
  int64_t secondsSinceEpoch = 0;
  std::string iso8601;  // 2026-12-18T22:05:36Z
  std::string compact;  // 20261218T220536Z, for file names
};

UtcTime UtcNow();
// The same fields for a given moment (seconds since 1970-01-01 UTC).
UtcTime UtcTimeAt(int64_t secondsSinceEpoch);
// Tests may fix the clock; nullopt restores the system's.
void SetUtcNowForTesting(std::optional<int64_t> secondsSinceEpoch);

}  // namespace zentrel::platform
