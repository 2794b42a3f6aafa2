#include "platform/host/utc_time.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace zentrel::platform {
namespace {
std::atomic<bool> fixed{false};
std::atomic<int64_t> fixedSeconds{0};
}  // namespace

// The calendar is the standard library's, not the C runtime's: the same on every
// system, and for any moment, before 1970 or past 2038.
UtcTime UtcTimeAt(int64_t secondsSinceEpoch) {
  using namespace std::chrono;
  UtcTime result;
  result.secondsSinceEpoch = secondsSinceEpoch;
  const sys_seconds moment{seconds{secondsSinceEpoch}};
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{moment - day};
  const int year = static_cast<int>(date.year());
  const unsigned month = static_cast<unsigned>(date.month());
  const unsigned dayOfMonth = static_cast<unsigned>(date.day());
  const int hour = static_cast<int>(time.hours().count());
  const int minute = static_cast<int>(time.minutes().count());
  const int second = static_cast<int>(time.seconds().count());
  char iso[64];
  char compact[64];
  std::snprintf(iso, sizeof iso, "%04d-%02u-%02uT%02d:%02d:%02dZ", year, month, dayOfMonth, hour, minute, second);
  std::snprintf(compact, sizeof compact, "%04d%02u%02uT%02d%02d%02dZ", year, month, dayOfMonth, hour, minute,
                second);
  result.iso8601 = iso;
  result.compact = compact;
  return result;
}

UtcTime UtcNow() {
  if (fixed.load()) return UtcTimeAt(fixedSeconds.load());
  using namespace std::chrono;
  return UtcTimeAt(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

void SetUtcNowForTesting(std::optional<int64_t> secondsSinceEpoch) {
  fixedSeconds.store(secondsSinceEpoch.value_or(0));
  fixed.store(secondsSinceEpoch.has_value());
}

}  // namespace zentrel::platform
