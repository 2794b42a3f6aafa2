// The templates of the main window (102) and of its About box (100), with the ids
// the window's code and its tests address.
#pragma once

#include <cstdint>

#include "ui/framework/framework.h"

namespace zentrel::ui {

namespace main_window {
constexpr uint32_t kTemplateId = 102;
constexpr int kOkId = 1;          // hidden and disabled: OnOK is reached only by the framework
constexpr int kExitId = 2;        // the framework's cancel
constexpr int kHelpId = 1043;
constexpr int kSheetFrameId = 1000;
constexpr int kStartupBoxId = 1007;
constexpr int kSaveSettingId = 1001;
constexpr UINT kAboutCommand = 16;  // system-menu entry; the low four bits are the system's
constexpr uint32_t kTrayIconId = 128;
constexpr uint32_t kTrayIconFlags = 0x7;  // message, icon and tip
constexpr const char* kTrayTip = "Zentrel";
}  // namespace main_window

namespace about_box {
constexpr uint32_t kTemplateId = 100;
constexpr const char* kCaption = "About Zentrel";
constexpr const char* kVersionText = "Zentrel Version 1.06.05";
constexpr const char* kMakerText = "Copyright (C) 2009-2026 Zentrel developers";
}  // namespace about_box

const DialogTemplate& MainWindowTemplate();
const DialogTemplate& AboutBoxTemplate();

}  // namespace zentrel::ui
