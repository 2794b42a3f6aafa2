// zentrel-combine: makes an update program from the updater and a BIOS image.
#include <iostream>
#include <string>
#include <vector>

#include "tools/combine.h"
#include "tools/tool_version.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (zentrel::tools::PrintVersionIfAsked(args, "zentrel-combine", std::cout)) return 0;
  return zentrel::tools::RunCombine(args, std::cout, std::cerr);
}
