// zentrel-inspect: the view of an image that the layout parser gives.
#include <iostream>
#include <string>
#include <vector>

#include "tools/inspect_command.h"
#include "tools/tool_version.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (zentrel::tools::PrintVersionIfAsked(args, "zentrel-inspect", std::cout)) return 0;
  return zentrel::tools::RunInspect(args, std::cout, std::cerr);
}
