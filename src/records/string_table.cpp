#include "records/string_table.h"

namespace zentrel {
namespace {

constexpr char kLegalWarningText[] =
    "Warning : This program is protected by copyright law and international agreements.\n"
    "          Copying or distributing it, in whole or in part, without the permission\n"
    "          of its owners is not allowed and may lead to civil and criminal\n"
    "          proceedings against whoever does so.";

constexpr char kUsageText[] =
    "Zentrel BIOS Update Program\n"
    "Copyright (C) 2009-2026 Zentrel developers\n"
    "\n"
    "Usage:\n"
    "\n"
    "Zentrel [ option ] [FileName] \n"
    "\n"
    " option:\n"
    "            /?\t\tShow this help usage\n"
    "            /kall\tKeep All Data (DMI, Password,...)\n"
    "            /kdmi\tKeep DMI Data\n"
    "            /kbbk\tKeep Boot Block\n"
    "            /kpsw\tKeep Password Area\n"
    "            /wb\tClear BootBlock\n"
    "            /ldcmos\tLoad Default CMOS\n"
    "            /silent\tLaunch Zentrel in the silent mode\n"
    "            /reb\tReboot system after flash BIOS\n"
    "            /force\tDo not verify image\n"
    "            /f:BINFile\tInput BIOS file name\n"
    "            /enb\tExecute from new BIOS module\n"
    "            /remot2\tDo flash automatically\n"
    "\n"
    "Example:\n"
    "    Zentrel /f:BIOS.bin\n"
    "\tThe default is to update all data and verify all information\n";

struct StringEntry {
  uint32_t id;
  const char* text;
};

constexpr StringEntry kTable[] = {
    {strings::kAboutMenu, "&About Zentrel..."},
    {strings::kMainCaption, "Zentrel V1.06.05"},
    {strings::kLegalWarning, kLegalWarningText},
    {strings::kPasswordPrompt, "Please input your BIOS setup password :"},
    {strings::kFileNamePrompt, "Please input BIOS file name :"},
    // Browse.... opens the file-open dialog, which takes only files that exist.
    {strings::kFileNameHint, "Type a new file's name above; Browse.... picks existing files."},
    {strings::kUsage, kUsageText},
    {strings::kConfirmUpdate,
     "The current BIOS will be replaced by another one.\n"
     "Choosing the wrong BIOS file may render your \n"
     "system inoperable.\n"
     "Please close all other applications before \n"
     "updating the BIOS.\n"
     "\n"
     "Are you sure you want to update the BIOS ?\n"},
    {strings::kOlderImageQuestion,
     "The current BIOS is newer than your binary file\n"
     "Are you sure to update BIOS with the older one?\n"},
    {strings::kUpdateInProgress,
     "Please wait while Zentrel updates your system BIOS.\n"
     "DO NOT TURN OFF POWER!"},
    {strings::kRebootQuestion,
     "The system BIOS has been successfully updated.\n"
     "The new BIOS take effect after you reboot.\n"
     "\n"
     "Would you like to reboot now ?"},
    {strings::kOlderImageRefused,
     "The current BIOS is newer than your binary file.\n"
     " System does NOT permit to flash old BIOS.\n"},
};

}  // namespace

std::string LoadStringResource(uint32_t id) {
  for (const StringEntry& entry : kTable) {
    if (entry.id == id) return entry.text;
  }
  return {};
}

}  // namespace zentrel
