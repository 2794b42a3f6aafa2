#include "startup/settings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "records/run_state.h"
#include "platform/modules/module_path.h"
#include "platform/profile/private_profile.h"

namespace zentrel {
namespace {

// Stands for a missing key: no value a user writes is meant to look like it.
constexpr char kMissing[] = "Get didn't work";
constexpr uint32_t kValueBufferSize = 80;

struct FlagKey {
  const char* section;
  const char* key;
  int32_t RunOptionsRecord::*field;
};

// Read after ENABLE_INI_MODEL_ID, MODEL_ID and SHOWLOGO, in this order.
constexpr FlagKey kFlagKeys[] = {
    {"KEEP_DATA", "KEEPDMIDATA", &RunOptionsRecord::keepDmiData},
    {"KEEP_DATA", "KEEPPASSWORD", &RunOptionsRecord::keepPassword},
    {"KEEP_DATA", "KEEPSCPASSWORD", &RunOptionsRecord::keepScPassword},
    {"KEEP_DATA", "KEEPMASTERLOGO", &RunOptionsRecord::keepMasterLogo},
    {"KEEP_DATA", "KEEPSLAVELOGO", &RunOptionsRecord::keepSlaveLogo},
    {"KEEP_DATA", "KEEPBOOTBLOCK", &RunOptionsRecord::keepBootBlock},
    {"KEEP_DATA", "KEEPESCDDATA", &RunOptionsRecord::keepEscdData},
    {"KEEP_DATA", "KEEPINVERTEEPROM", &RunOptionsRecord::keepInvertEeprom},
    {"KEEP_DATA", "KEEPKBC", &RunOptionsRecord::keepKbc},
    {"KEEP_DATA", "KEEPFINGERPRINT", &RunOptionsRecord::keepFingerprint},
    {"KEEP_DATA", "KEEPBBVL", &RunOptionsRecord::keepBbvl},
    {"KEEP_DATA", "KEEPHDCPKEY", &RunOptionsRecord::keepHdcpKey},
    {"KEEP_DATA", "KEEPEVENTLOG", &RunOptionsRecord::keepEventLog},
    {"KEEP_DATA", "KEEPSLPData", &RunOptionsRecord::keepSlpData},
    {"FUNCTION", "REBOOT", &RunOptionsRecord::reboot},
    {"FUNCTION", "SHUTDOWN", &RunOptionsRecord::shutdown},
    {"FUNCTION", "LOADDEFAULTCMOS", &RunOptionsRecord::loadDefaultCmos},
    {"FUNCTION", "DONOTFLASHOLDBIOS", &RunOptionsRecord::doNotFlashOldBios},
    {"EXECUTE_MODULE", "EXECUTEFROMNEWBIOS", &RunOptionsRecord::executeFromNewBios},
    {"VERIFY_FUNCTION", "VerifyPASSWORD", &RunOptionsRecord::verifyPassword},
    {"VERIFY_FUNCTION", "VerifyPOWER", &RunOptionsRecord::verifyPower},
    {"VERIFY_FUNCTION", "VERIFYRELEASEDATE", &RunOptionsRecord::verifyReleaseDate},
    {"VERIFY_FUNCTION", "VERIFYSIZE", &RunOptionsRecord::verifySize},
    {"VERIFY_FUNCTION", "VERIFYMODELID", &RunOptionsRecord::verifyModelId},
    {"VERIFY_FUNCTION", "VERIFYCHECKSUM", &RunOptionsRecord::verifyChecksum},
};

struct SavedKey {
  const char* section;
  const char* key;
  uint32_t bit;
};

constexpr SavedKey kSavedKeys[] = {
    {"KEEP_DATA", "KEEPDMIDATA", flags::kKeepDmi},
    {"KEEP_DATA", "KEEPPASSWORD", flags::kKeepPassword},
    {"KEEP_DATA", "KEEPSCPASSWORD", flags::kKeepScPassword},
    {"KEEP_DATA", "KEEPMASTERLOGO", flags::kKeepMasterLogo},
    {"KEEP_DATA", "KEEPSLAVELOGO", flags::kKeepSlaveLogo},
    {"KEEP_DATA", "KEEPBOOTBLOCK", flags::kKeepBootBlock},
    {"KEEP_DATA", "KEEPESCDDATA", flags::kKeepEscd},
    {"KEEP_DATA", "KEEPINVERTEEPROM", flags::kKeepInvertEeprom},
    {"KEEP_DATA", "KEEPKBC", flags::kKeepKbc},
    {"KEEP_DATA", "KEEPFINGERPRINT", flags::kKeepFingerprint},
    {"KEEP_DATA", "KEEPBBVL", flags::kKeepBbvl},
    {"KEEP_DATA", "KEEPHDCPKEY", flags::kKeepHdcpKey},
    {"KEEP_DATA", "KEEPEVENTLOG", flags::kKeepEventLog},
    {"KEEP_DATA", "KEEPSLPDATA", flags::kKeepSlpData},
    {"VERIFY_FUNCTION", "VERIFYRELEASEDATE", flags::kVerifyReleaseDate},
    {"VERIFY_FUNCTION", "VERIFYMODELID", flags::kVerifyModelId},
    {"VERIFY_FUNCTION", "VERIFYCHECKSUM", flags::kVerifyChecksum},
    {"VERIFY_FUNCTION", "VERIFYSIZE", flags::kVerifySize},
    {"VERIFY_FUNCTION", "VERIFYPASSWORD", flags::kVerifyPassword},
    {"VERIFY_FUNCTION", "VERIFYPOWER", flags::kVerifyPower},
    {"FUNCTION", "REBOOT", flags::kReboot},
    {"FUNCTION", "SHUTDOWN", flags::kShutdown},
    {"FUNCTION", "LOADDEFAULTCMOS", flags::kLoadDefaultCmos},
    {"FUNCTION", "DONOTFLASHOLDBIOS", flags::kDoNotFlashOldBios},
    {"EXECUTE_MODULE", "EXECUTEFROMNEWBIOS", flags::kExecuteFromNewBios},
};

// One read buffer for all keys: the MODEL_ID rule looks at what the previous key left.
// The file is found and read once for all of them.
class SettingsReader {
 public:
  explicit SettingsReader(const std::string& path) : profile_(path) {}

  const char* Read(const char* section, const char* key) {
    profile_.GetString(section, key, kMissing, buffer_, sizeof buffer_);
    return buffer_;
  }
  bool Holds(const char* text) const { return std::strcmp(buffer_, text) == 0; }

  // Flag rule: exactly "1" or "0" sets the field; anything else leaves it.
  void ReadFlag(const char* section, const char* key, int32_t* field) {
    Read(section, key);
    if (Holds("1")) *field = 1;
    else if (Holds("0")) *field = 0;
  }

  // Text rule: "0" and a missing key leave the fields alone.
  bool ReadText(const char* section, const char* key) {
    Read(section, key);
    return !Holds("0") && !Holds(kMissing);
  }

  const char* Value() const { return buffer_; }

 private:
  platform::ProfileSnapshot profile_;
  char buffer_[kValueBufferSize] = {};
};

int32_t LeadingNumber(const char* text) {
  // The value's leading decimal digits; a number too large for the field stays at the
  // field's largest value instead of wrapping round.
  int64_t number = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) {
    number = number * 10 + (*c - '0');
    if (number > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(number);
}

void CopyText(const char* text, char* field, size_t fieldSize) {
  const size_t length = std::min(std::strlen(text), fieldSize - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

}  // namespace

void LoadSettings() {
  SettingsReader reader(RunOptions.settingsPath);

  reader.ReadFlag("CONFIGURATION", "ENABLE_INI_MODEL_ID", &RunOptions.enableIniModelId);
  if (reader.Holds("1")) {
    // A missing MODEL_ID yields the first three characters of the default text.
    reader.Read("CONFIGURATION", "MODEL_ID");
    std::memset(RunOptions.iniModelId, 0, sizeof RunOptions.iniModelId);
    std::memcpy(RunOptions.iniModelId, reader.Value(), std::min<size_t>(std::strlen(reader.Value()), 3));
  }
  reader.ReadFlag("GUI", "SHOWLOGO", &RunOptions.showLogo);
  for (const FlagKey& entry : kFlagKeys) {
    reader.ReadFlag(entry.section, entry.key, &(RunOptions.*(entry.field)));
    if (entry.field == &RunOptionsRecord::shutdown && reader.Holds("1")) RunOptions.reboot = 0;
  }
  if (reader.ReadText("INTERNET_FUNCTION", "POLLINGTIME")) {
    RunOptions.pollingTime = LeadingNumber(reader.Value());
  }
  if (reader.ReadText("INTERNET_FUNCTION", "FTPSERVER")) {
    CopyText(reader.Value(), RunOptions.ftpServer, sizeof RunOptions.ftpServer);
    RunOptions.ftpServerSet = 1;
  }
  if (reader.ReadText("INTERNET_FUNCTION", "FTPFILE")) {
    CopyText(reader.Value(), RunOptions.ftpFile, sizeof RunOptions.ftpFile);
    RunOptions.ftpFileSet = 1;
  }
  reader.ReadFlag("CONFIGURATION", "FORCEREADINI", &RunOptions.forceReadIni);
}

void SaveSettings() {
  // The folder of the running module as the system names it. Its case is kept: on
  // this system an upper-cased path names another file.
  const std::string folder = platform::ModuleFolder();
  if (folder.empty()) return;
  const std::string path = folder + "setting.ini";
  for (const SavedKey& entry : kSavedKeys) {
    platform::WritePrivateProfileStringA(entry.section, entry.key,
                                         (ProgramFlags & entry.bit) ? "1" : "0", path);
  }
}

}  // namespace zentrel
