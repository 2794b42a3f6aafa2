#include "records/string_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "records/run_state.h"

namespace zentrel {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(StringTable, ShortTexts) {
  ResetRunState();
  EXPECT_EQ(LoadStringResource(101), "&About Zentrel...");
  EXPECT_EQ(LoadStringResource(102), "Zentrel V1.06.05");
  EXPECT_EQ(LoadStringResource(104), "Please input your BIOS setup password :");
  EXPECT_EQ(LoadStringResource(105), "Please input BIOS file name :");
  EXPECT_EQ(LoadStringResource(120), "Type a new file's name above; Browse.... picks existing files.");
  for (uint32_t unknown : {0u, 100u, 108u, 113u, 0xFFFFFFFFu}) {
    EXPECT_EQ(LoadStringResource(unknown), "") << unknown;
  }
}

TEST(StringTable, LegalWarningIsFourLines) {
  ResetRunState();
  const std::vector<std::string> lines = Lines(LoadStringResource(103));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("Warning :", 0), 0u);
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("          ", 0), 0u) << "continuation line " << i;
    EXPECT_NE(lines[i][10], ' ');
  }
}

TEST(StringTable, UsageText) {
  ResetRunState();
  const std::string usage = LoadStringResource(106);
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(usage.back(), '\n');
  const std::vector<std::string> lines = Lines(usage);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "Zentrel BIOS Update Program");
  EXPECT_FALSE(lines[1].empty());  // maker and years
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Usage:");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "Zentrel [ option ] [FileName] ");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], " option:");
  const std::vector<std::pair<std::string, std::string>> options = {
      {"/?", "Show this help usage"},
      {"/kall", "Keep All Data (DMI, Password,...)"},
      {"/kdmi", "Keep DMI Data"},
      {"/kbbk", "Keep Boot Block"},
      {"/kpsw", "Keep Password Area"},
      {"/wb", "Clear BootBlock"},
      {"/ldcmos", "Load Default CMOS"},
      {"/silent", "Launch Zentrel in the silent mode"},
      {"/reb", "Reboot system after flash BIOS"},
      {"/force", "Do not verify image"},
      {"/f:BINFile", "Input BIOS file name"},
      {"/enb", "Execute from new BIOS module"},
      {"/remot2", "Do flash automatically"},
  };
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string tabs = options[i].first == "/?" ? "\t\t" : "\t";
    EXPECT_EQ(lines[8 + i], std::string(12, ' ') + options[i].first + tabs + options[i].second);
  }
  EXPECT_EQ(lines[21], "");
  EXPECT_EQ(lines[22], "Example:");
  EXPECT_EQ(lines[23], "    Zentrel /f:BIOS.bin");
  EXPECT_EQ(lines[24], "\tThe default is to update all data and verify all information");
}

TEST(StringTable, MessagesCarryRealLineBreaks) {
  ResetRunState();
  struct Case {
    uint32_t id;
    std::string first;
    std::string last;
    size_t lines;
  };
  const std::vector<Case> cases = {
      {107, "The current BIOS will be replaced by another one.", "Are you sure you want to update the BIOS ?", 7},
      {109, "The current BIOS is newer than your binary file", "Are you sure to update BIOS with the older one?", 2},
      {110, "Please wait while Zentrel updates your system BIOS.", "DO NOT TURN OFF POWER!", 2},
      {111, "The system BIOS has been successfully updated.", "Would you like to reboot now ?", 4},
      {112, "The current BIOS is newer than your binary file.", " System does NOT permit to flash old BIOS.", 2},
  };
  for (const Case& c : cases) {
    const std::string text = LoadStringResource(c.id);
    EXPECT_EQ(text.find("\\n"), std::string::npos) << c.id;
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), c.lines) << c.id;
    EXPECT_EQ(lines.front(), c.first) << c.id;
    EXPECT_EQ(lines.back(), c.last) << c.id;
  }
  EXPECT_EQ(LoadStringResource(107),
            "The current BIOS will be replaced by another one.\nChoosing the wrong BIOS file may "
            "render your \nsystem inoperable.\nPlease close all other applications before \n"
            "updating the BIOS.\n\nAre you sure you want to update the BIOS ?\n");
  EXPECT_EQ(LoadStringResource(111),
            "The system BIOS has been successfully updated.\nThe new BIOS take effect after you "
            "reboot.\n\nWould you like to reboot now ?");
}

}  // namespace
}  // namespace zentrel
