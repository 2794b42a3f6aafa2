#include "startup/settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "records/run_options.h"
#include "records/run_state.h"
#include "platform/modules/module_path.h"
#include "platform/profile/private_profile.h"
#include "support/temp_folder.h"

namespace zentrel {
namespace {

using zentrel::testing::FileExists;
using zentrel::testing::ReadTextFile;
using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    RunOptions.settingsPath = folder_ / "setting.ini";
    StoreDefaultOptions();
    platform::SetModuleFileNameForTesting(folder_ / "zentrel");
  }
  void TearDown() override { platform::SetModuleFileNameForTesting(std::nullopt); }

  void Load(const std::string& bytes) {
    ResetRunState();
    RunOptions.settingsPath = folder_ / "setting.ini";
    StoreDefaultOptions();
    ASSERT_TRUE(WriteTextFile(RunOptions.settingsPath, bytes));
    LoadSettings();
  }

  TempFolder folder_{"zentrel-settings"};
};

TEST_F(SettingsTest, AFileAsWindowsUsersWriteIt) {
  Load("; Zentrel settings, edited by hand\r\n"
       "\r\n"
       "[Configuration]\r\n"
       "Enable_Ini_Model_Id = 1\r\n"
       "model_id=\"XY7Q\"\r\n"
       "ForceReadIni=1\r\n"
       "\r\n"
       "[gui]\r\n"
       "ShowLogo = \"1\"\r\n"
       "[KEEP_DATA]\r\n"
       "KeepDmiData = 0\r\n"
       "KEEPPASSWORD=1\r\n"
       "  keepscpassword\t= 1\r\n"
       "keepslpdata=1\r\n"
       ";KEEPKBC=1\r\n"
       "KEEPBOOTBLOCK=0\r\n"
       "\r\n"
       "[Function]\r\n"
       "Reboot=1\r\n"
       "LoadDefaultCmos=1\r\n"
       "[Execute_Module]\r\n"
       "ExecuteFromNewBios=1\r\n"
       "[Verify_Function]\r\n"
       "VERIFYPASSWORD=1\r\n"
       "verifypower=1\r\n"
       "VerifySize=1\r\n"
       "VerifyChecksum=0\r\n"
       "[Internet_Function]\r\n"
       "PollingTime=30s\r\n"
       "FtpServer = ftp.example.com\r\n");
  EXPECT_EQ(RunOptions.enableIniModelId, 1);
  EXPECT_STREQ(RunOptions.iniModelId, "XY7");
  EXPECT_EQ(RunOptions.forceReadIni, 1);
  EXPECT_EQ(RunOptions.showLogo, 1);
  EXPECT_EQ(RunOptions.keepDmiData, 0);
  EXPECT_EQ(RunOptions.keepPassword, 1);
  EXPECT_EQ(RunOptions.keepScPassword, 1);
  EXPECT_EQ(RunOptions.keepSlpData, 1);
  EXPECT_EQ(RunOptions.keepKbc, 0);
  EXPECT_EQ(RunOptions.keepBootBlock, 0);
  EXPECT_EQ(RunOptions.reboot, 1);
  EXPECT_EQ(RunOptions.shutdown, 0);
  EXPECT_EQ(RunOptions.loadDefaultCmos, 1);
  EXPECT_EQ(RunOptions.executeFromNewBios, 1);
  EXPECT_EQ(RunOptions.verifyPassword, 1);
  EXPECT_EQ(RunOptions.verifyPower, 1);
  EXPECT_EQ(RunOptions.verifySize, 1);
  EXPECT_EQ(RunOptions.verifyChecksum, 0);
  EXPECT_EQ(RunOptions.verifyModelId, 0);
  EXPECT_EQ(RunOptions.pollingTime, 30);
  EXPECT_EQ(RunOptions.ftpServerSet, 1);
  EXPECT_STREQ(RunOptions.ftpServer, "ftp.example.com");
  EXPECT_EQ(RunOptions.ftpFileSet, 0);
}

TEST_F(SettingsTest, MissingFileLeavesTheDefaults) {
  LoadSettings();
  EXPECT_EQ(RunOptions.keepDmiData, 1);
  EXPECT_EQ(RunOptions.keepBootBlock, 1);
  EXPECT_EQ(RunOptions.pollingTime, 5);
  EXPECT_STREQ(RunOptions.iniModelId, "");
  EXPECT_EQ(RunOptions.ftpFileSet, 0);
  EXPECT_FALSE(FileExists(RunOptions.settingsPath)) << "reading never creates the file";
}

TEST_F(SettingsTest, RulesAndTheirEdgeCases) {
  struct Case {
    const char* name;
    std::string file;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"0 turns a default off", "[KEEP_DATA]\nKEEPDMIDATA=0\n", [] { EXPECT_EQ(RunOptions.keepDmiData, 0); }},
      {"no is other text", "[KEEP_DATA]\nKEEPDMIDATA=no\n", [] { EXPECT_EQ(RunOptions.keepDmiData, 1); }},
      {"empty is other text", "[KEEP_DATA]\nKEEPDMIDATA=\n", [] { EXPECT_EQ(RunOptions.keepDmiData, 1); }},
      {"1x is other text", "[KEEP_DATA]\nKEEPDMIDATA=1x\n", [] { EXPECT_EQ(RunOptions.keepDmiData, 1); }},
      {"quoted blank is other text", "[KEEP_DATA]\nKEEPDMIDATA=\" 0\"\n", [] { EXPECT_EQ(RunOptions.keepDmiData, 1); }},
      {"00 is other text", "[KEEP_DATA]\nKEEPDMIDATA=00\n", [] { EXPECT_EQ(RunOptions.keepDmiData, 1); }},
      {"shutdown clears reboot", "[FUNCTION]\nREBOOT=1\nSHUTDOWN=1\n",
       [] { EXPECT_EQ(RunOptions.shutdown, 1); EXPECT_EQ(RunOptions.reboot, 0); }},
      {"shutdown 0 keeps reboot", "[FUNCTION]\nREBOOT=1\nSHUTDOWN=0\n",
       [] { EXPECT_EQ(RunOptions.shutdown, 0); EXPECT_EQ(RunOptions.reboot, 1); }},
      {"model id cut to three", "[CONFIGURATION]\nENABLE_INI_MODEL_ID=1\nMODEL_ID=ABCD\n",
       [] { EXPECT_STREQ(RunOptions.iniModelId, "ABC"); }},
      {"short model id", "[CONFIGURATION]\nENABLE_INI_MODEL_ID=1\nMODEL_ID=A\n",
       [] { EXPECT_STREQ(RunOptions.iniModelId, "A"); }},
      {"missing model id takes the default text", "[CONFIGURATION]\nENABLE_INI_MODEL_ID=1\n",
       [] { EXPECT_STREQ(RunOptions.iniModelId, "Get"); }},
      {"model id ignored while disabled", "[CONFIGURATION]\nENABLE_INI_MODEL_ID=0\nMODEL_ID=ABC\n",
       [] { EXPECT_STREQ(RunOptions.iniModelId, ""); EXPECT_EQ(RunOptions.enableIniModelId, 0); }},
      {"model id ignored when enabling is other text", "[CONFIGURATION]\nENABLE_INI_MODEL_ID=yes\nMODEL_ID=ABC\n",
       [] { EXPECT_STREQ(RunOptions.iniModelId, ""); }},
      {"polling 0 keeps 5", "[INTERNET_FUNCTION]\nPOLLINGTIME=0\n", [] { EXPECT_EQ(RunOptions.pollingTime, 5); }},
      {"polling digits first", "[INTERNET_FUNCTION]\nPOLLINGTIME=30s\n", [] { EXPECT_EQ(RunOptions.pollingTime, 30); }},
      {"polling without digits", "[INTERNET_FUNCTION]\nPOLLINGTIME=abc\n", [] { EXPECT_EQ(RunOptions.pollingTime, 0); }},
      {"polling too large stays in range", "[INTERNET_FUNCTION]\nPOLLINGTIME=99999999999999999999\n",
       [] { EXPECT_EQ(RunOptions.pollingTime, INT32_MAX); }},
      {"ftp file 0 is no file", "[INTERNET_FUNCTION]\nFTPFILE=0\n", [] { EXPECT_EQ(RunOptions.ftpFileSet, 0); }},
      {"ftp file 1 is a file", "[INTERNET_FUNCTION]\nFTPFILE=1\n",
       [] { EXPECT_EQ(RunOptions.ftpFileSet, 1); EXPECT_STREQ(RunOptions.ftpFile, "1"); }},
      {"ftp file empty is a file", "[INTERNET_FUNCTION]\nFTPFILE=\n",
       [] { EXPECT_EQ(RunOptions.ftpFileSet, 1); EXPECT_STREQ(RunOptions.ftpFile, ""); }},
      {"long values cut to 79", "[INTERNET_FUNCTION]\nFTPFILE=" + std::string(200, 'f') + "\n",
       [] { EXPECT_EQ(std::string(RunOptions.ftpFile), std::string(79, 'f')); }},
      {"mixed-case key names", "[keep_data]\nKeepSlpData=1\n[verify_function]\nverifyPassword=1\n",
       [] { EXPECT_EQ(RunOptions.keepSlpData, 1); EXPECT_EQ(RunOptions.verifyPassword, 1); }},
      {"key in the wrong section", "[FUNCTION]\nKEEPDMIDATA=0\n", [] { EXPECT_EQ(RunOptions.keepDmiData, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.file);
    c.check();
  }
}

TEST_F(SettingsTest, OddFilesNeverBreakTheReader) {
  struct Case {
    const char* name;
    std::string file;
    int32_t keepDmiData;  // what KEEPDMIDATA ends as
  };
  const std::vector<Case> cases = {
      {"byte-order mark", "\xEF\xBB\xBF[KEEP_DATA]\r\nKEEPDMIDATA=0\r\n", 0},
      {"no final line end", "[KEEP_DATA]\nKEEPDMIDATA=0", 0},
      {"NUL bytes", std::string("[KEEP_DATA]\n\0\0\0\nKEEPDMIDATA=0\n", 30), 0},
      {"NUL in the value", std::string("[KEEP_DATA]\nKEEPDMIDATA=0\0x\n", 28), 0},
      {"100 kB line", "[KEEP_DATA]\n" + std::string(100000, '=') + "\nKEEPDMIDATA=0\n", 0},
      {"100 kB value", "[KEEP_DATA]\nKEEPDMIDATA=" + std::string(100000, '0') + "\n", 1},
      {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0[KEEP_DATA\xff]\n", 23), 1},
  };
  for (const Case& c : cases) {
    Load(c.file);
    EXPECT_EQ(RunOptions.keepDmiData, c.keepDmiData) << c.name;
  }
  std::mt19937 random(5);
  for (int round = 0; round < 100; ++round) {
    std::string bytes(random() % 4096, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    Load(bytes);
    for (int32_t flag : {RunOptions.keepDmiData, RunOptions.reboot, RunOptions.shutdown,
                         RunOptions.enableIniModelId, RunOptions.ftpFileSet}) {
      ASSERT_TRUE(flag == 0 || flag == 1);
    }
    ASSERT_LT(strnlen(RunOptions.iniModelId, sizeof RunOptions.iniModelId), sizeof RunOptions.iniModelId);
    ASSERT_LT(strnlen(RunOptions.ftpFile, sizeof RunOptions.ftpFile), sizeof RunOptions.ftpFile);
  }
}

TEST_F(SettingsTest, SaveWritesTheTwentyFiveKeysInOrder) {
  ProgramFlags = flags::kKeepDmi | flags::kKeepBootBlock | flags::kKeepSlpData | flags::kVerifySize |
                 flags::kReboot | flags::kExecuteFromNewBios;
  SaveSettings();
  EXPECT_EQ(ReadTextFile(folder_ / "setting.ini"),
            "[KEEP_DATA]\r\n"
            "KEEPDMIDATA=1\r\n"
            "KEEPPASSWORD=0\r\n"
            "KEEPSCPASSWORD=0\r\n"
            "KEEPMASTERLOGO=0\r\n"
            "KEEPSLAVELOGO=0\r\n"
            "KEEPBOOTBLOCK=1\r\n"
            "KEEPESCDDATA=0\r\n"
            "KEEPINVERTEEPROM=0\r\n"
            "KEEPKBC=0\r\n"
            "KEEPFINGERPRINT=0\r\n"
            "KEEPBBVL=0\r\n"
            "KEEPHDCPKEY=0\r\n"
            "KEEPEVENTLOG=0\r\n"
            "KEEPSLPDATA=1\r\n"
            "\r\n"
            "[VERIFY_FUNCTION]\r\n"
            "VERIFYRELEASEDATE=0\r\n"
            "VERIFYMODELID=0\r\n"
            "VERIFYCHECKSUM=0\r\n"
            "VERIFYSIZE=1\r\n"
            "VERIFYPASSWORD=0\r\n"
            "VERIFYPOWER=0\r\n"
            "\r\n"
            "[FUNCTION]\r\n"
            "REBOOT=1\r\n"
            "SHUTDOWN=0\r\n"
            "LOADDEFAULTCMOS=0\r\n"
            "DONOTFLASHOLDBIOS=1\r\n"  // shares its bit with KEEPSLPDATA
            "\r\n"
            "[EXECUTE_MODULE]\r\n"
            "EXECUTEFROMNEWBIOS=1\r\n");
}

TEST_F(SettingsTest, SaveKeepsEveryOtherLine) {
  const std::string before =
      "; written by hand\n"
      "[CONFIGURATION]\n"
      "ENABLE_INI_MODEL_ID=1\n"
      "MODEL_ID=XYZ\n"
      "ROMSIZE=0x100000\n"
      "\n"
      "[Keep_Data]\n"
      "KeepDmiData = 1\n"
      "KeepSlpData=\"0\"\n"
      "# a note\n"
      "\n"
      "[GUI]\n"
      "SHOWLOGO=1\n";
  ASSERT_TRUE(WriteTextFile(folder_ / "setting.ini", before));
  ProgramFlags = flags::kKeepBootBlock | flags::kKeepSlpData;  // "Keep DMI data" unticked
  SaveSettings();
  const std::string after = ReadTextFile(folder_ / "setting.ini");
  EXPECT_EQ(after.substr(0, after.find("[Keep_Data]")), before.substr(0, before.find("[Keep_Data]")));
  EXPECT_NE(after.find("[Keep_Data]\nKeepDmiData = 0\nKeepSlpData=1\n# a note\n"), std::string::npos) << after;
  EXPECT_NE(after.find("\n[GUI]\nSHOWLOGO=1\n"), std::string::npos) << after;
  EXPECT_EQ(after.find('\r'), std::string::npos) << "an LF file stays LF";

  // The next run starts from what was saved.
  ResetRunState();
  RunOptions.settingsPath = folder_ / "setting.ini";
  StoreDefaultOptions();
  LoadSettings();
  EXPECT_EQ(RunOptions.keepDmiData, 0);
  EXPECT_EQ(RunOptions.keepBootBlock, 1);
  EXPECT_EQ(RunOptions.keepSlpData, 1);
  EXPECT_EQ(RunOptions.doNotFlashOldBios, 1);
  EXPECT_STREQ(RunOptions.iniModelId, "XYZ");
  EXPECT_EQ(RunOptions.showLogo, 1);
  ApplyKeepOptions();
  ApplyFunctionOptions();
  EXPECT_EQ(ProgramFlags, flags::kKeepBootBlock | flags::kKeepSlpData);
}

// "Setting.ini" saved by Notepad as "Unicode" (UTF-16LE with its mark, CRLF): read as
// Windows reads it, and "Save Setting" writes the same file back in UTF-16LE.
TEST_F(SettingsTest, AUtf16FileInAnotherCaseIsReadAndSavedAsItWas) {
  const auto unicode = [](std::string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) bytes.append({c, '\0'});
    return bytes;
  };
  const std::string text = "[KEEP_DATA]\r\nKEEPDMIDATA=0\r\n[FUNCTION]\r\nREBOOT='1'\r\n";
  ASSERT_TRUE(WriteTextFile(folder_ / "Setting.ini", unicode(text)));
  LoadSettings();
  EXPECT_EQ(RunOptions.keepDmiData, 0);
  EXPECT_EQ(RunOptions.reboot, 1) << "single quotes go as double ones do";

  ProgramFlags = flags::kKeepDmi;
  SaveSettings();
  EXPECT_FALSE(FileExists(folder_ / "setting.ini")) << "the file in its own case is the one written";
  const std::string after = ReadTextFile(folder_ / "Setting.ini");
  ASSERT_EQ(after.substr(0, 2), "\xFF\xFE");
  std::string narrow;
  for (size_t i = 2; i + 1 < after.size(); i += 2) {
    EXPECT_EQ(after[i + 1], '\0') << "offset " << i;
    narrow += after[i];
  }
  EXPECT_EQ(narrow.rfind("[KEEP_DATA]\r\nKEEPDMIDATA=1\r\nKEEPPASSWORD=0\r\n", 0), 0u) << narrow;
  EXPECT_NE(narrow.find("[FUNCTION]\r\nREBOOT=0\r\nSHUTDOWN=0\r\n"), std::string::npos) << narrow;

  ResetRunState();
  RunOptions.settingsPath = folder_ / "setting.ini";
  StoreDefaultOptions();
  LoadSettings();
  EXPECT_EQ(RunOptions.keepDmiData, 1);
  EXPECT_EQ(RunOptions.reboot, 0);
}

// The module's folder is used as the system spells it.
TEST_F(SettingsTest, SaveUsesTheModuleFolderInItsOwnCase) {
  const std::string mixed = folder_ / "Program Files/Zentrel";
  std::filesystem::create_directories(mixed);
  platform::SetModuleFileNameForTesting(mixed + "/Zentrel");
  ProgramFlags = flags::kReboot;
  SaveSettings();
  char value[8] = {};
  platform::GetPrivateProfileStringA("FUNCTION", "REBOOT", "", value, sizeof value, mixed + "/setting.ini");
  EXPECT_STREQ(value, "1");
  EXPECT_FALSE(FileExists(folder_ / "PROGRAM FILES"));
  EXPECT_FALSE(FileExists(folder_ / "setting.ini"));
}

}  // namespace
}  // namespace zentrel
