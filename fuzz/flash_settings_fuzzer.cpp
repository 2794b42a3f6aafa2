// The [FLASH] keys of machine.ini as the flashrom back end reads them (PROGRAMMER taken
// apart with a dummy image's path placed in the machine folder, REGION "offset:size",
// SIZE), over any text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/flashrom_settings.h"
#include "platform/machine/machine_config.h"
#include "support/fuzz_check.h"

namespace {

using namespace zentrel;

// Ends in a slash because CheckProgrammer joins it to a relative path as it is: a.bin becomes
// /machines/one/a.bin.
constexpr char kFolder[] = "/machines/one/";

// Keeps empty parts, so the parts joined by commas give the text back: "a,,b" makes three parts
// and an empty text makes one empty part.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    parts.push_back(text.substr(start, comma - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

void CheckProgrammer(const std::string& programmer) {
  driver::ProgrammerPlan plan;
  std::string error;
  const size_t colon = programmer.find(':');
  const bool ok = driver::PlanProgrammer(programmer, kFolder, &plan, &error);
  // Only an empty name is refused. "dummy" and "dummy:" pass, ":x" does not; an empty text needs
  // its own test, since find gives npos for it, not 0.
  FUZZ_CHECK(ok == (colon != 0 && !programmer.empty()));
  if (!ok) {
    FUZZ_CHECK(!error.empty());
    return;
  }
  FUZZ_CHECK(plan.name == programmer.substr(0, colon));
  const std::string given = colon == std::string::npos ? std::string() : programmer.substr(colon + 1);
  if (given.empty()) {
    FUZZ_CHECK(plan.parameters.empty() && !plan.namesImage);
    return;
  }
  // The same parameters in the same order; only a dummy image's relative path changes.
  const std::vector<std::string> before = Split(given);
  const std::vector<std::string> after = Split(plan.parameters);
  FUZZ_CHECK(before.size() == after.size());
  bool image = false;
  for (size_t i = 0; i < before.size(); ++i) {
    const bool isImage = plan.name == "dummy" && before[i].rfind("image=", 0) == 0;
    image |= isImage;
    if (!isImage) {
      FUZZ_CHECK(after[i] == before[i]);
      continue;
    }
    // 6 is the length of "image=". For dummy, "image=a.bin" must become
    // "image=/machines/one/a.bin", while "image=/a.bin" and "image=" stay as they are.
    const std::string path = before[i].substr(6);
    const bool relative = !path.empty() && path.front() != '/';
    FUZZ_CHECK(after[i] == "image=" + (relative ? kFolder + path : path));
  }
  FUZZ_CHECK(plan.namesImage == image);
  FUZZ_CHECK(plan.imagePath.empty() || plan.imagePath.front() == '/');
}

void CheckRegion(const driver::FlashromSettings& settings) {
  if (const auto region = driver::ParseRegion(settings.region)) {
    // What was read writes back as the same numbers.
    FUZZ_CHECK(driver::ParseRegion(std::to_string(region->first) + ":" + std::to_string(region->second)) == region);
  }
  // The sizes include an empty chip, where no place can pass the checks below, and both sides of
  // the 32-bit limit.
  for (const uint64_t chipSize : {uint64_t{0}, uint64_t{1}, uint64_t{0x10000}, uint64_t{0x100000},
                                  uint64_t{0x400000}, uint64_t{0xFFFFFFFF}, uint64_t{0x100000000}}) {
    driver::RegionPlace place;
    std::string error;
    if (!driver::PlaceRegion(settings, chipSize, &place, &error)) {
      FUZZ_CHECK(!error.empty());
      continue;
    }
    FUZZ_CHECK(place.size != 0);
    // Added in 64 bits, so that a region running past the 32-bit limit can't wrap round and seem
    // to fit.
    FUZZ_CHECK(uint64_t{place.offset} + place.size <= chipSize);
    // REGION wins over SIZE. SIZE alone counts back from the chip's end: 0x10000 on a 0x100000
    // chip must start at 0xF0000. With neither, the whole chip is taken.
    if (!settings.region.empty()) {
      FUZZ_CHECK(driver::ParseRegion(settings.region).has_value());
    } else if (settings.size) {
      FUZZ_CHECK(place.size == *settings.size && uint64_t{place.offset} + place.size == chipSize);
    } else {
      FUZZ_CHECK(place.offset == 0 && place.size == chipSize);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const platform::MachineConfig config = platform::ParseMachineConfig(text);
  driver::FlashromSettings settings;
  settings.programmer = config.programmer;
  settings.chip = config.chip;
  settings.region = config.region;
  settings.size = config.flashSize;
  settings.machineFolder = kFolder;
  CheckProgrammer(config.programmer);
  CheckRegion(settings);
  // The whole text as one PROGRAMMER and one REGION too, beyond what an ini line holds.
  CheckProgrammer(text);
  settings.region = text;
  // Without a SIZE, only the text as REGION, or the whole chip when it is empty, decides the
  // place.
  settings.size.reset();
  CheckRegion(settings);
  return 0;
}
