// The program's string table: menu texts, captions, prompts and the longer messages.
#pragma once

#include <cstdint>
#include <string>

namespace zentrel {

namespace strings {
constexpr uint32_t kAboutMenu = 101;          // system-menu item of the main window
constexpr uint32_t kMainCaption = 102;        // main window caption, with the version
constexpr uint32_t kLegalWarning = 103;       // About page
constexpr uint32_t kPasswordPrompt = 104;     // password dialog
constexpr uint32_t kFileNamePrompt = 105;     // file name dialog
constexpr uint32_t kUsage = 106;              // Help button
constexpr uint32_t kConfirmUpdate = 107;      // final confirmation before flashing
constexpr uint32_t kOlderImageQuestion = 109; // release-date check
constexpr uint32_t kUpdateInProgress = 110;   // progress dialog
constexpr uint32_t kRebootQuestion = 111;     // after a successful update
constexpr uint32_t kOlderImageRefused = 112;  // release-date check with old BIOS refused
constexpr uint32_t kFileNameHint = 120;       // file name dialog: how a new file is named
}  // namespace strings

// The text of a string id; empty for an id the table does not hold.
std::string LoadStringResource(uint32_t id);

}  // namespace zentrel
