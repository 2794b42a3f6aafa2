// The debugging-section check on the build's own updater (built with debugging
// information), on a stripped copy, and on bytes that are no ELF file or whose tables
// point outside them.
#include "tools/elf_debug_sections.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "tools/whole_file.h"

namespace zentrel::tools {
namespace {

std::vector<uint8_t> Read(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(ReadWholeFile(path, &bytes, &error)) << error;
  return bytes;
}

TEST(ElfDebugSections, TheBuildsUpdaterHasThemAStrippedCopyHasNone) {
  const std::vector<uint8_t> updater = Read(std::string(ZENTREL_BIN_DIR) + "/zentrel");
  const std::optional<bool> built = ElfHasDebugSections(updater.data(), updater.size());
  ASSERT_TRUE(built.has_value());
  if (!*built) GTEST_SKIP() << "this build's updater carries no debugging information";

  testing::TempFolder folder("zentrel-elf");
  const std::string stripped = folder / "stripped";
  const std::string command = "objcopy --strip-debug '" + std::string(ZENTREL_BIN_DIR) + "/zentrel' '" + stripped + "'";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "objcopy is not there to make the stripped copy";
  const std::vector<uint8_t> copy = Read(stripped);
  EXPECT_EQ(ElfHasDebugSections(copy.data(), copy.size()), false);
}

TEST(ElfDebugSections, BytesThatAreNoElfFileOrPointOutsideAreRefused) {
  const std::vector<uint8_t> updater = Read(std::string(ZENTREL_BIN_DIR) + "/zentrel");
  ASSERT_GT(updater.size(), 0x40u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> cutTable(updater.begin(), updater.end() - 1);  // the section table ends the file
  std::vector<uint8_t> farTable = updater;
  farTable[0x2F] = 0x7F;  // e_shoff far past the end
  std::vector<uint8_t> badEntry = updater;
  badEntry[0x3A] = 0x20;  // e_shentsize of another class
  std::vector<uint8_t> bigEndian = updater;
  bigEndian[5] = 2;
  const std::vector<Case> cases = {
      {"empty", {}},
      {"a text", {'#', '!', '/', 'b', 'i', 'n'}},
      {"the header alone", std::vector<uint8_t>(updater.begin(), updater.begin() + 0x40)},
      {"the section table cut", cutTable},
      {"the section table far away", farTable},
      {"another entry size", badEntry},
      {"big-endian", bigEndian},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ElfHasDebugSections(c.bytes.data(), c.bytes.size()), std::nullopt) << c.name;
  }
}

}  // namespace
}  // namespace zentrel::tools
