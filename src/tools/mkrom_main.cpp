// zentrel-mkrom: sample ROMs and emulated machines for tests, the demo and engineers.
#include <iostream>
#include <string>
#include <vector>

#include "tools/mkrom_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return zentrel::tools::RunMkrom(args, std::cout, std::cerr);
}
