/*
 * Turns a count of seconds into the two text forms of a UTC time. UtcNow takes the seconds from
 * the system clock or from a fixed value set by a test, and leaves the formatting to UtcTimeAt.
 */
#include "platform/utc_time.h"

#include <time.h>

#include <atomic>
#include <cstdio>

namespace zentrel::platform {
namespace {
std::atomic<bool> fixed{false};
std::atomic<int64_t> fixedSeconds{0};
}  // namespace

UtcTime UtcTimeAt(int64_t secondsSinceEpoch) {
  UtcTime result;
  result.secondsSinceEpoch = secondsSinceEpoch;
  const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
  tm parts{};
  // A year too large for tm makes the conversion fail; the zeroed fields then print as
  // 1900-01-00T00:00:00Z.
  if (::gmtime_r(&seconds, &parts) == nullptr) parts = tm{};
  char iso[64];
  char compact[64];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  std::snprintf(compact, sizeof compact, "%04d%02d%02dT%02d%02d%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  result.iso8601 = iso;
  result.compact = compact;
  return result;
}

UtcTime UtcNow() {
  if (fixed.load()) return UtcTimeAt(fixedSeconds.load());
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return UtcTimeAt(now.tv_sec);
}

void SetUtcNowForTesting(std::optional<int64_t> secondsSinceEpoch) {
  // Stored before the flag, so a reader that sees the clock become fixed finds its value.
  fixedSeconds.store(secondsSinceEpoch.value_or(0));
  fixed.store(secondsSinceEpoch.has_value());
}

}  // namespace zentrel::platform
