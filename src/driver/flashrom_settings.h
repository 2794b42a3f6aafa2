// What a machine description's [FLASH] keys say about a chip behind libflashrom, read
// without the library: the programmer string taken apart (a dummy chip's relative image
// path placed in the machine folder) and the BIOS region placed in a chip of known size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/files/held_folder.h"

namespace zentrel::driver {

struct FlashromSettings {
  std::string programmer;         // PROGRAMMER: "name[:parameters]" as flashrom takes it
  std::string chip;               // CHIP: the chip to probe for; empty: any
  std::string region;             // REGION: "offset:size"; empty: see size
  std::optional<uint32_t> size;   // SIZE: the BIOS is the chip's top size bytes
  std::string machineFolder;      // with its '/': where a relative image path starts
  // The machine folder as the driver opened it: a relative image is opened through it.
  std::shared_ptr<platform::HeldFolder> heldFolder;
};

// PROGRAMMER as flashrom's programmer init takes it.
struct ProgrammerPlan {
  std::string name;
  std::string parameters;  // the parameters, a dummy image's path made absolute; may be empty
  bool namesImage = false; // the dummy programmer's image= is given...
  std::string imagePath;   // ...naming this chip image (empty when image= is empty)
  std::string imageName;   // image= as written: absolute, or relative to the machine folder
};

// The plan's parameters with the dummy image's path replaced by path (what the library
// is to open instead: the image the driver holds).
std::string ParametersWithImage(const ProgrammerPlan& plan, const std::string& path);

// False with a reason when the string names no programmer.
bool PlanProgrammer(const std::string& programmer, const std::string& machineFolder, ProgrammerPlan* plan,
                    std::string* error);

// "offset:size" of REGION: both numbers as machine.ini writes them; nullopt when
// malformed.
std::optional<std::pair<uint32_t, uint32_t>> ParseRegion(const std::string& text);

struct RegionPlace {
  uint32_t offset = 0;
  uint32_t size = 0;
};

// The BIOS region within a chip of chipSize bytes: REGION, else the top SIZE bytes, else
// the whole chip. False with a reason when malformed, empty or outside the chip.
bool PlaceRegion(const FlashromSettings& settings, uint64_t chipSize, RegionPlace* place, std::string* error);

}  // namespace zentrel::driver
