#include "driver/fault_injection.h"

#include "platform/text/ascii_case.h"
#include "platform/machine/machine_config.h"

namespace zentrel::driver {
namespace {

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

FaultPlan FaultPlan::Parse(std::string_view list) {
  FaultPlan plan;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view entry = list.substr(0, comma);
    // Without a comma this is the last entry, and the emptied list ends the loop.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);

    uint32_t error = kDefaultFaultError;
    if (const size_t colon = entry.find(':'); colon != std::string_view::npos) {
      const std::optional<uint32_t> number = platform::ParseMachineNumber(entry.substr(colon + 1));
      if (number && *number != 0) error = *number;
      entry = entry.substr(0, colon);
    }
    entry = Trim(entry);
    // An entry without a title, as in "A,,B" or ":5", is dropped; a title listed twice keeps its
    // last error.
    if (!entry.empty()) plan.errors_[platform::FoldedName(entry)] = error;
  }
  return plan;
}

std::optional<uint32_t> FaultPlan::ErrorFor(std::string_view title) const {
  auto it = errors_.find(platform::FoldedName(title));
  if (it == errors_.end()) return std::nullopt;
  return it->second;
}

}  // namespace zentrel::driver
