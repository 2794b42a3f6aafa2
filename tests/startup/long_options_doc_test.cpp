// The long options documented for users are exactly the updater's own: an option
// added to one and not the other fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "startup/long_options.h"

namespace zentrel {
namespace {

// The options named in the first column of docs/usage.md's long-options table.
std::set<std::string> DocumentedLongOptions() {
  std::ifstream file(std::string(ZENTREL_SOURCE_DIR) + "/docs/usage.md");
  std::set<std::string> names;
  bool inSection = false;
  const std::regex optionName("`(-[^`\\s]+)");
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## Long options";
    if (!inSection || line.rfind("| `-", 0) != 0) continue;
    const std::string firstColumn = line.substr(1, line.find('|', 1) - 1);
    for (std::sregex_iterator it(firstColumn.begin(), firstColumn.end(), optionName), end; it != end; ++it) {
      names.insert((*it)[1].str());
    }
  }
  return names;
}

TEST(LongOptionsDocumented, TheTableInTheUsageDocumentIsTheUpdatersTable) {
  std::set<std::string> table;
  for (const LongOption& option : UpdaterLongOptions()) table.emplace(option.name);
  const std::set<std::string> documented = DocumentedLongOptions();
  ASSERT_FALSE(documented.empty()) << "docs/usage.md has no long-options table";
  EXPECT_EQ(documented, table);
}

}  // namespace
}  // namespace zentrel
