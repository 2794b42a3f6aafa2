/*
 * Finds the marker in a temporary file's name, then parses the digits after it as the writer's
 * process id; a name that does not fit gives 0.
 */
#include "platform/files/leftover_names.h"

#include <string_view>

namespace zentrel::platform {
namespace {

// The decimal number that starts text and ends at a '-'; 0 otherwise.
int64_t NumberBeforeDash(std::string_view text) {
  int64_t number = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Stops before number * 10 + 9 could pass INT64_MAX, since signed overflow is undefined.
    if (number > (INT64_MAX - 9) / 10) return 0;
    number = number * 10 + (text[i] - '0');
  }
  return i > 0 && i < text.size() && text[i] == '-' ? number : 0;
}

}  // namespace

int64_t WriterOfTemporary(const std::string& name) {
  static constexpr std::string_view kPartial = ".partial-";
  static constexpr std::string_view kReplacement = ".tmp-";
  const std::string_view text = name;
  if (text.substr(0, kPartial.size()) == kPartial) return NumberBeforeDash(text.substr(kPartial.size()));
  // The last marker counts: "a.tmp-5-b.tmp-77-0" gives 77.
  const size_t mark = text.rfind(kReplacement);
  if (mark == std::string_view::npos || mark == 0) return 0;
  return NumberBeforeDash(text.substr(mark + kReplacement.size()));
}

}  // namespace zentrel::platform
