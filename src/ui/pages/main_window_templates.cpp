/*
 * Describes the main window and the About box as data from which the windows are built. Each
 * function fills its template once, on the first call, and returns a reference to that same static
 * object, so the reference stays valid for later calls. The main window's code reaches its
 * controls through the ids given here.
 */
#include "ui/pages/main_window_templates.h"

#include "ui/framework/resources.h"

namespace zentrel::ui {

const DialogTemplate& MainWindowTemplate() {
  using namespace main_window;
  static const DialogTemplate source = [] {
    DialogTemplate t;
    t.id = kTemplateId;
    t.caption = "Zentrel";  // replaced by string 102 when the window initialises
    t.size = Size{380, 280};
    t.style = style::kPopup | style::kCaption | style::kSysMenu | style::kModalFrame | style::kSetFont;
    t.exStyle = exstyle::kAppWindow;
    // The frame for the sheet ends at 0 + 257 = 257, two units above the buttons at 259; a taller
    // sheet would need the bottom row moved and the window height of 280 raised.
    t.controls = {
        ctl::Make(ControlKind::DefaultButton, kOkId, "OK", Rect::FromXYWH(206, 201, 50, 14), style::kDisabled,
                  ctl::kHidden),
        ctl::Make(ControlKind::PushButton, kExitId, "Exit", Rect::FromXYWH(316, 259, 50, 14)),
        ctl::Make(ControlKind::PushButton, kHelpId, "Help", Rect::FromXYWH(260, 259, 50, 14)),
        // Only marks the place of the property sheet.
        ctl::Make(ControlKind::StaticFrame, kSheetFrameId, "", Rect::FromXYWH(7, 0, 366, 257), 0, ctl::kHidden),
        ctl::Make(ControlKind::AutoCheckBox, kStartupBoxId, "Launch program at system startup",
                  Rect::FromXYWH(15, 261, 157, 10)),
        ctl::Make(ControlKind::PushButton, kSaveSettingId, "Save Setting", Rect::FromXYWH(204, 259, 50, 14)),
    };
    return t;
  }();
  return source;
}

const DialogTemplate& AboutBoxTemplate() {
  using namespace about_box;
  static const DialogTemplate source = [] {
    DialogTemplate t;
    t.id = kTemplateId;
    t.caption = kCaption;
    t.size = Size{264, 56};
    t.style = style::kPopup | style::kCaption | style::kSysMenu | style::kModalFrame | style::kSetFont;
    // The icon resource is a field of its own, so it is set before the list takes its copy of the
    // control.
    ControlTemplate icon = ctl::Make(ControlKind::Icon, -1, "", Rect::FromXYWH(11, 17, 20, 20));
    icon.iconResource = kProgramIconId;
    t.controls = {
        icon,
        ctl::Make(ControlKind::StaticText, -1, kVersionText, Rect::FromXYWH(40, 10, 160, 8)),
        ctl::Make(ControlKind::StaticText, -1, kMakerText, Rect::FromXYWH(40, 25, 180, 8)),
        ctl::Make(ControlKind::DefaultButton, IDOK, "OK", Rect::FromXYWH(207, 7, 50, 14)),
    };
    return t;
  }();
  return source;
}

}  // namespace zentrel::ui
