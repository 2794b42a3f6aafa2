// zentrel-inspect: parses an image by a layout and prints what the parser found.
//   zentrel-inspect --layout corvane|award|phoenix [--base 0xADDR] [--loaded] FILE
// The file is parsed as the current ROM (RomInfo) mapped at --base (default: the top of
// the 4 GiB space for its size); --loaded parses it as after an image load, which the
// Phoenix layout needs for its 16-byte tags. Every field is printed on a line of its own,
// "name: value"; a pointer or area that was not found, or that pointed outside the
// image, prints "not found". Exit status: 0 printed, 1 unreadable file, 2 usage error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "image/bios_image.h"

namespace zentrel::tools {

int RunInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The report of a parsed record with the RunStatus it left.
std::string InspectReport(const BiosImage& record, uint32_t runStatus, bool loaded);

}  // namespace zentrel::tools
