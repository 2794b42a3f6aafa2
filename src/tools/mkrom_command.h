// zentrel-mkrom: writes sample ROM images and emulated machines of the three layouts.
//   zentrel-mkrom image --layout corvane|award|phoenix --out FILE [ROM options]
//   zentrel-mkrom machine --layout corvane|award|phoenix --out DIR [ROM options]
//                 [--new-<ROM option> ...] [--no-new-image] [machine options]
// Exit status: 0 written, 1 the ROM or a file could not be written, 2 a usage error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zentrel::tools {

int RunMkrom(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zentrel::tools
