// zentrel-inspect: parses an image, or the image block of an update program, and prints
// what the updater's parser finds.
//   zentrel-inspect [--layout corvane|award|phoenix] [--base 0xADDR] [--loaded] [--json] FILE
// Without --layout the layout is recognised from the image's own tags. An image is
// parsed as the current ROM mapped at --base (default: the top of the 4 GiB space for
// its size); --loaded parses it as after an image load, which the Phoenix layout needs
// for its 16-byte tags. An update program shows its block (where it starts, the option
// string position by position, the seal) and its image parsed as loaded. Every field is
// a line "name: value", or with --json one JSON document. Exit status: 0 printed, 1 an
// unreadable file or an image no layout recognises, 2 usage error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zentrel::tools {

int RunInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zentrel::tools
