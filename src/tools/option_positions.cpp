/*
 * Keeps one table of the option string's positions, which DecodedOptions walks to name the options
 * a string turns on. DefaultOptionString does not read that table but sets positions by number, so
 * a change of numbering has to be made in both places. The table is built on the first call of
 * OptionPositions and handed out by constant reference after that.
 */
#include "tools/option_positions.h"

namespace zentrel::tools {

const std::vector<OptionPosition>& OptionPositions() {
  static const std::vector<OptionPosition> positions = {
      {0, 0, "keepDmiData", "keep the machine's DMI data"},
      {1, 1, "keepPassword", "keep the password area"},
      {2, 2, "keepScPassword", "keep the smart-card password area"},
      {3, 3, "keepMasterLogo", "keep the master logo"},
      {4, 4, "keepSlaveLogo", "keep the slave logo"},
      {5, 5, "keepBootBlock", "keep the boot block (top 64 KiB)"},
      {6, 6, "keepEscdData", "keep the ESCD area"},
      {7, 7, "(none)", "nothing"},
      {8, 8, "keepInvertEeprom", "keep the invert EEPROM area"},
      {9, 9, "keepHdcpKey", "keep the HDCP keys"},
      {10, 10, "keepKbc", "keep the keyboard-controller firmware"},
      {11, 11, "keepFingerprint", "keep the fingerprint area"},
      {12, 12, "(none)", "nothing"},
      {13, 13, "keepBbvl", "keep the BBVL+ firmware"},
      {14, 14, "keepEventLog", "keep the event log"},
      {15, 15, "keepSlpData", "keep the SLP data"},
      {16, 16, "(none)", "nothing"},
      {17, 17, "verifyReleaseDate", "refuse an image that is not newer (asks in a window)"},
      {18, 18, "verifyModelId", "refuse an image of another model"},
      {19, 19, "verifyChecksum", "refuse an image whose checksum is wrong"},
      {20, 20, "verifySize", "refuse an image of another size than the ROM"},
      {21, 21, "verifyPassword", "ask for the setup password"},
      {22, 22, "verifyPower", "refuse to flash on battery below 20 %"},
      {23, 23, "showLogo", "show the logo screen"},
      {24, 24, "reboot", "restart after flashing"},
      {25, 25, "shutdown", "shut down after flashing (wins over 24)"},
      {26, 26, "loadDefaultCmos", "load the CMOS defaults"},
      {27, 27, "executeFromNewBios", "run the new image's flash module"},
      {28, 28, "forceReadIni", "describe the ROM from setting.ini"},
      {29, 29, "doNotFlashOldBios", "never flash an older image, even when asked"},
      {30, 30, "enableIniModelId", "take the model ID of positions 31-33 for the ROM's"},
      {31, 33, "iniModelId", "that model ID, three characters as they are"},
  };
  return positions;
}

// Corvane and Award strings get '1' at 0, 5, 17, 18, 19 and 20, Phoenix strings at 0, 5, 17, 18,
// 20 and 27. Position 30 stays '0', so the zeros at 31 to 33 are not read as a model ID.
std::string DefaultOptionString(layout::Kind kind) {
  std::string options(34, '0');
  for (int position : {0, 5, 17, 18, 20}) options[static_cast<size_t>(position)] = '1';
  if (kind != layout::Kind::Phoenix) options[19] = '1';  // the Phoenix layout has no checksum test
  if (kind == layout::Kind::Phoenix) options[27] = '1';
  return options;
}

std::string DecodedOptions(const std::string& optionString) {
  std::string decoded;
  for (const OptionPosition& position : OptionPositions()) {
    const auto at = static_cast<size_t>(position.first);
    // This run holds text, not switches. It has to leave the loop before the '1' test below, or a
    // model ID starting with '1' would be listed as an option that is on.
    if (position.first == 31) {
      // With "1ZT5" from position 30 on, this adds iniModelId="ZT5". The size test ensures that
      // all three characters exist.
      if (optionString.size() > 33 && optionString[30] == '1') {
        decoded += std::string(decoded.empty() ? "" : ", ") + "iniModelId=\"" + optionString.substr(31, 3) + "\"";
      }
      continue;
    }
    // A string shorter than 34 characters is accepted: a position past its end counts as off.
    if (at < optionString.size() && optionString[at] == '1' && std::string(position.field) != "(none)") {
      decoded += std::string(decoded.empty() ? "" : ", ") + position.field;
    }
  }
  return decoded.empty() ? "(nothing on)" : decoded;
}

}  // namespace zentrel::tools
