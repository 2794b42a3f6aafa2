// zentrel-mkrom: sample ROMs and emulated machines for tests, the demo and engineers.
#include <iostream>
#include <string>
#include <vector>

#include "tools/mkrom_command.h"
#include "tools/tool_version.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (zentrel::tools::PrintVersionIfAsked(args, "zentrel-mkrom", std::cout)) return 0;
  return zentrel::tools::RunMkrom(args, std::cout, std::cerr);
}
