#include "driver/flashrom_settings.h"

#include <vector>

#include "platform/machine/machine_config.h"

namespace zentrel::driver {
namespace {

std::vector<std::string> SplitParameters(const std::string& parameters) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= parameters.size()) {
    const size_t comma = parameters.find(',', start);
    const size_t end = comma == std::string::npos ? parameters.size() : comma;
    parts.push_back(parameters.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

}  // namespace

bool PlanProgrammer(const std::string& programmer, const std::string& machineFolder, ProgrammerPlan* plan,
                    std::string* error) {
  *plan = ProgrammerPlan();
  const size_t colon = programmer.find(':');
  plan->name = programmer.substr(0, colon);
  if (plan->name.empty()) {
    *error = "PROGRAMMER names no programmer: \"" + programmer + "\"";
    return false;
  }
  if (colon == std::string::npos || colon + 1 == programmer.size()) return true;
  // Only the dummy programmer's image is a file of this machine; every other parameter
  // goes to flashrom as written.
  bool first = true;
  for (std::string& part : SplitParameters(programmer.substr(colon + 1))) {
    if (plan->name == "dummy" && part.rfind("image=", 0) == 0) {
      plan->namesImage = true;
      plan->imagePath = part.substr(6);
      if (!plan->imagePath.empty() && plan->imagePath.front() != '/') {
        plan->imagePath = machineFolder + plan->imagePath;
      }
      part = "image=" + plan->imagePath;
    }
    if (!first) plan->parameters += ',';
    plan->parameters += part;
    first = false;
  }
  return true;
}

std::optional<std::pair<uint32_t, uint32_t>> ParseRegion(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto offset = platform::ParseMachineNumber(std::string_view(text).substr(0, colon));
  const auto size = platform::ParseMachineNumber(std::string_view(text).substr(colon + 1));
  if (!offset || !size) return std::nullopt;
  return std::make_pair(*offset, *size);
}

bool PlaceRegion(const FlashromSettings& settings, uint64_t chipSize, RegionPlace* place, std::string* error) {
  *place = RegionPlace();
  if (!settings.region.empty()) {
    const auto region = ParseRegion(settings.region);
    if (!region) {
      *error = "REGION is not offset:size: \"" + settings.region + "\"";
      return false;
    }
    place->offset = region->first;
    place->size = region->second;
  } else if (settings.size) {
    place->size = *settings.size;
    place->offset = *settings.size <= chipSize ? static_cast<uint32_t>(chipSize - *settings.size) : 0;
  } else if (chipSize <= UINT32_MAX) {
    place->size = static_cast<uint32_t>(chipSize);
  }
  if (place->size == 0 || uint64_t{place->offset} + place->size > chipSize) {
    *error = "the region of " + std::to_string(place->size) + " bytes at " + std::to_string(place->offset) +
             " lies outside the chip of " + std::to_string(chipSize) + " bytes";
    return false;
  }
  return true;
}

}  // namespace zentrel::driver
