// zentrel-history: the updater's record of what it did, as a table or as JSON.
#include <iostream>
#include <string>
#include <vector>

#include "tools/history_command.h"
#include "tools/tool_version.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (zentrel::tools::PrintVersionIfAsked(args, "zentrel-history", std::cout)) return 0;
  return zentrel::tools::RunHistory(args, std::cout, std::cerr);
}
