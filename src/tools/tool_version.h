// --version of the tools: one line in the form that manual-page generators read.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zentrel::tools {

// Prints "<tool> (Zentrel) <version>" and returns true when the only argument is --version.
bool PrintVersionIfAsked(const std::vector<std::string>& args, std::string_view tool, std::ostream& out);

}  // namespace zentrel::tools
