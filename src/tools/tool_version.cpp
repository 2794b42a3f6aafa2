/*
 * Answers a lone --version with one line; any other argument list prints nothing and returns
 * false.
 */
#include "tools/tool_version.h"

#include "version.h"

namespace zentrel::tools {

bool PrintVersionIfAsked(const std::vector<std::string>& args, std::string_view tool, std::ostream& out) {
  if (args.size() != 1 || args[0] != "--version") return false;
  out << tool << " (Zentrel) " << ZENTREL_VERSION_TEXT << "\n";
  return true;
}

}  // namespace zentrel::tools
