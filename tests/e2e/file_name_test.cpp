// Images named with /F: on the real program: Linux paths through folders whose names
// look like switches, names in any case and with blanks, and names that cannot be
// opened. The program embeds the machine's current ROM, so that a run which flashed
// its own image instead of the named one is told apart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "records/string_table.h"
#include "version.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kOpenFailure[] = "Could not open file. (0x";

class FileNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    ASSERT_TRUE(world_.Ready());
    ASSERT_TRUE(world_.MakeProgram(std::nullopt, "update", world_.RomPath()));
  }

  std::string Images() const { return images_.path(); }

  UpdateWorld world_{"corvane"};
  testing::TempFolder images_{"zentrel-images"};
};

// "IMAGES/" stands for a folder of images, "PROGRAM/" for the program's own folder.
std::string Expand(std::string text, const std::string& images, const std::string& program) {
  for (const auto& [token, folder] : {std::pair{std::string("IMAGES/"), images}, {"PROGRAM/", program}}) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token)) {
      text.replace(at, token.size(), folder + "/");
    }
  }
  return text;
}

TEST_F(FileNameTest, TheNamedImageIsFlashedWithTheOptionsAsGiven) {
  struct Case {
    const char* what;
    std::string placedAt;                 // where the new image is
    std::vector<std::string> arguments;   // the whole command line
    bool bootBlockWritten = false;        // /WB given
  };
  const std::vector<Case> cases = {
      {"folders named like switches", "IMAGES/media/cdrom/wb/reboot/silent/kall/bios.bin",
       {"/SILENT", "/F:IMAGES/media/cdrom/wb/reboot/silent/kall/bios.bin"}},
      {"the name before the switch", "IMAGES/media/cdrom/wb/reboot/silent/kall/bios.bin",
       {"/F:IMAGES/media/cdrom/wb/reboot/silent/kall/bios.bin", "/silent"}},
      {"blanks and mixed case", "IMAGES/My Images/New BIOS 1.21.Bin",
       {"/SILENT", "/F:IMAGES/My Images/New BIOS 1.21.Bin"}},
      {"lower case, beside the program", "PROGRAM/new.bin", {"/SILENT", "/f:new.bin"}},
      {"mixed case, beside the program", "PROGRAM/Bios.Bin", {"/SILENT", "/F:Bios.Bin"}},
      {"a name given in the wrong case", "IMAGES/Media/CDROM/Bios.BIN", {"/SILENT", "/F:IMAGES/media/cdrom/bios.bin"}},
      {"the wrong case beside the program", "PROGRAM/NEW.BIN", {"/SILENT", "/F:new.bin"}},
      // A switch of its own still counts beside such a name.
      {"/WB given beside a folder named wb", "IMAGES/media/wb/bios.bin",
       {"/SILENT", "/F:IMAGES/media/wb/bios.bin", "/WB"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateWorld world("corvane");
    ASSERT_TRUE(world.Ready());
    ASSERT_TRUE(world.MakeProgram(std::nullopt, "update", world.RomPath()));
    const std::string placedAt = Expand(c.placedAt, Images(), world.ProgramDir());
    fs::create_directories(fs::path(placedAt).parent_path());
    fs::copy_file(world.NewImagePath(), placedAt, fs::copy_options::overwrite_existing);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(Expand(argument, Images(), world.ProgramDir()));
    const InspectReport before = Inspect("corvane", world.RomPath(), false);

    const testing::ProcessResult result = world.Run({.arguments = arguments});
    EXPECT_EQ(result.exitStatus, 0) << Described(result);
    EXPECT_TRUE(world.Programmed()) << world.Events();
    // DMI data and boot block kept (the defaults) unless /WB was given: no folder acted
    // as /CD or /WB, and none as /REB.
    EXPECT_TRUE(RomHoldsUpdate(world, before, {"dmiArea"}, !c.bootBlockWritten));
    EXPECT_NE(world.Events().find(c.bootBlockWritten ? "program ecx=0x1" : "program ecx=0x0"), std::string::npos)
        << world.Events();
    EXPECT_FALSE(world.RestartRequested("")) << world.Events();
    for (const auto& entry : fs::directory_iterator(Images())) fs::remove_all(entry.path());
  }
}

// A name that cannot be opened ends with "Could not open file." and 129, never with
// the program's own image, and never blocks.
TEST_F(FileNameTest, ANameThatCannotBeOpenedIsReported) {
  const std::string fifo = Images() + "/pipe.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(Images() + "/folder.bin");
  fs::create_directories(Images() + "/twins");
  ASSERT_TRUE(testing::WriteTextFile(Images() + "/twins/Bios.bin", "one"));
  ASSERT_TRUE(testing::WriteTextFile(Images() + "/twins/BIOS.BIN", "two"));
  struct Case {
    const char* what;
    std::string name;
    bool alsoInteractive;  // where the box is looked at too
  };
  const std::vector<Case> cases = {
      {"missing", Images() + "/none.bin", true},
      {"a FIFO without a writer", fifo, true},
      {"a folder", Images() + "/folder.bin", false},
      {"a device", "/dev/zero", false},
      {"longer than the name field", Images() + "/" + std::string(300, 'a') + ".bin", false},
      {"a missing name beside the program", "none.bin", false},
      {"two files in other cases, none exact", Images() + "/twins/bios.bin", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool silent : {true, false}) {
      if (!silent && !c.alsoInteractive) continue;
      std::vector<std::string> arguments = {"/F:" + c.name};
      if (silent) arguments.push_back("/SILENT");
      const testing::ProcessResult result = world_.Run({.arguments = arguments});
      EXPECT_EQ(result.exitStatus, 129) << Described(result);
      if (!silent) {
        EXPECT_NE(result.standardOutput.find(kOpenFailure), std::string::npos) << Described(result);
      }
      if (c.name.find("twins") != std::string::npos) {
        EXPECT_NE(result.standardError.find("more than one file has this name"), std::string::npos)
            << Described(result);
      }
      EXPECT_FALSE(world_.ProgramRequested()) << world_.Events();
      EXPECT_TRUE(world_.RomUnchanged());
    }
  }
}

// Any bytes as arguments end with a defined status and never a crash; a name that
// cannot be opened is never replaced by the program's own image.
TEST_F(FileNameTest, AnyBytesAsArgumentsEndDefined) {
  std::string allBytes;
  for (int c = 1; c < 256; ++c) allBytes += static_cast<char>(c);
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const std::vector<Case> cases = {
      {{"/SILENT", "/F:" + allBytes}, 129},
      {{"/SILENT", "/F:\xff\xfe/..\\\n\r\t*?[", "\xff"}, 129},
      {{"/SILENT", "/F:" + std::string(100000, 'x')}, 129},
      {{"/SILENT", "/F:" + Images() + "/../../../../../../../../dev/zero"}, 129},
      // The bytes outside a name hold "/?" (after "/" and the digits): help, nothing else.
      {{"/SILENT", std::string(100000, '/'), allBytes, "/F:/"}, 128},
  };
  for (const Case& c : cases) {
    const testing::ProcessResult result = world_.Run({.arguments = c.arguments});
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exitStatus, c.status) << Described(result).substr(0, 2000);
    EXPECT_FALSE(world_.ProgramRequested()) << world_.Events();
    EXPECT_TRUE(world_.RomUnchanged());
  }
}

// setting.ini and flash.sys as a Windows user leaves them: SETTING.INI saved by Notepad
// as "Unicode" (UTF-16LE with its mark, CRLF), FLASH.SYS in capitals. The settings
// count (the DMI data is not kept) and the driver is found.
TEST_F(FileNameTest, WindowsFilesInAnyCaseAndInUtf16) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  fs::rename(world.ProgramDir() + "/flash.sys", world.ProgramDir() + "/FLASH.SYS");
  std::string unicode = "\xFF\xFE";
  for (char c : std::string_view("[KEEP_DATA]\r\nKEEPDMIDATA=0\r\n")) {
    unicode += c;
    unicode += '\0';
  }
  ASSERT_TRUE(testing::WriteTextFile(world.ProgramDir() + "/SETTING.INI", unicode));
  const InspectReport before = Inspect("corvane", world.RomPath(), false);

  // A keep switch makes the program's own keep choices give way to the settings'.
  const testing::ProcessResult result = world.RunSilent({"/KBBK"});
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(world.Programmed()) << world.Events();
  EXPECT_TRUE(RomHoldsUpdate(world, before, {}, true)) << "the DMI area is the new image's";
  EXPECT_EQ(testing::ReadTextFile(world.ProgramDir() + "/SETTING.INI"), unicode) << "read, not rewritten";
  EXPECT_FALSE(fs::exists(world.ProgramDir() + "/setting.ini"));
}

// A program whose name is longer than the 51 characters exeName keeps still opens its
// own file and flashes the image it carries.
TEST_F(FileNameTest, AProgramWithALongNameFindsItsOwnImage) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  const std::string name = "zentrel-bios-update-for-the-notebook-series-n1000-version-1.21-final";
  ASSERT_GT(name.size(), 51u);
  ASSERT_TRUE(world.MakeProgram(std::nullopt, name));
  const InspectReport before = Inspect("corvane", world.RomPath(), false);
  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(world.Programmed()) << world.Events();
  EXPECT_TRUE(RomHoldsUpdate(world, before, {"dmiArea"}, true));
}

// --help and -h print the Help button's usage text and start nothing: no lock, no
// registry, no driver service in the system root. --version names the program.
TEST_F(FileNameTest, LongOptionsEndTheProgramBeforeItStarts) {
  struct Case {
    std::vector<std::string> arguments;
    std::string printed;
  };
  const std::string usage = LoadStringResource(strings::kUsage);
  const std::vector<Case> cases = {
      {{"--help"}, usage},
      {{"-h"}, usage},
      {{"/SILENT", "--help"}, usage},
      {{"--version"}, "zentrel (Zentrel) " ZENTREL_VERSION_TEXT "\n"},
  };
  for (const Case& c : cases) {
    fs::remove_all(world_.RootDir());
    const testing::ProcessResult result = world_.Run({.arguments = c.arguments});
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(result.exitStatus, 0) << what << Described(result);
    EXPECT_EQ(result.standardOutput, c.printed) << what;
    EXPECT_EQ(result.standardError, "") << what;
    EXPECT_FALSE(fs::exists(world_.RootDir())) << what << ": the system root was touched";
    EXPECT_EQ(world_.Events(), "") << what;
  }
}

// A mistyped option must not let a silent run program the ROM as if it had not been
// given: one line, status 2, and nothing read from the chip or kept in the system root.
TEST_F(FileNameTest, AnUnknownOptionEndsWithAUsageErrorBeforeAnythingStarts) {
  const std::vector<std::vector<std::string>> cases = {
      {"--chek", "/SILENT"},
      {"/SILENT", "-V"},
      {"/SILENT", "--check", "--json-x"},
  };
  const std::string program = fs::path(world_.ProgramPath()).filename().string();
  for (const std::vector<std::string>& arguments : cases) {
    fs::remove_all(world_.RootDir());
    const testing::ProcessResult result = world_.Run({.arguments = arguments});
    const std::string what = ::testing::PrintToString(arguments);
    EXPECT_EQ(result.exitStatus, 2) << what << Described(result);
    EXPECT_EQ(result.standardOutput, "") << what;
    EXPECT_NE(result.standardError.find(program + ": unknown option '"), std::string::npos) << what << Described(result);
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1) << what;
    EXPECT_FALSE(fs::exists(world_.RootDir())) << what << ": the system root was touched";
    EXPECT_EQ(world_.Events(), "") << what;
    EXPECT_TRUE(world_.RomUnchanged()) << what;
  }
}

}  // namespace
}  // namespace zentrel::e2e
