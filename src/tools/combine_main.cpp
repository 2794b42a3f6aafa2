// zentrel-combine: makes an update program from the updater and a BIOS image.
#include <iostream>
#include <string>
#include <vector>

#include "tools/combine.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return zentrel::tools::RunCombine(args, std::cout, std::cerr);
}
