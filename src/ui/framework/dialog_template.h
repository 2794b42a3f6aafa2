// Dialog templates: what a window is made of before it exists. A template names
// its id, caption, size in dialog units, font and window style, and lists its
// controls with id, kind, text, position and size in dialog units and styles.
// Pages and dialogs define theirs as static data; a host turns one into a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/framework/ui_types.h"

namespace zentrel::ui {

enum class ControlKind {
  PushButton,
  DefaultButton,
  CheckBox,       // the owner checks and unchecks it
  AutoCheckBox,   // a click toggles it
  RadioButton,    // the owner checks and unchecks it
  AutoRadioButton,
  GroupBox,
  StaticText,
  Icon,           // a static showing an icon resource (text holds no meaning)
  Edit,
  ListBox,
  ProgressBar,
  StaticFrame,    // an empty static rectangle (a placeholder for a child window)
};

// Control and window style bits, with their Windows values where they exist.
namespace style {
constexpr uint32_t kVisible = 0x10000000;      // WS_VISIBLE
constexpr uint32_t kDisabled = 0x08000000;     // WS_DISABLED
constexpr uint32_t kChild = 0x40000000;        // WS_CHILD
constexpr uint32_t kPopup = 0x80000000;        // WS_POPUP
constexpr uint32_t kCaption = 0x00C00000;      // WS_CAPTION
constexpr uint32_t kBorder = 0x00800000;       // WS_BORDER
constexpr uint32_t kVScroll = 0x00200000;      // WS_VSCROLL
constexpr uint32_t kHScroll = 0x00100000;      // WS_HSCROLL
constexpr uint32_t kSysMenu = 0x00080000;      // WS_SYSMENU
constexpr uint32_t kThickFrame = 0x00040000;   // WS_THICKFRAME
constexpr uint32_t kGroup = 0x00020000;        // WS_GROUP
constexpr uint32_t kTabStop = 0x00010000;      // WS_TABSTOP
constexpr uint32_t kMinimizeBox = 0x00020000;  // WS_MINIMIZEBOX (windows only)
constexpr uint32_t kModalFrame = 0x00000080;   // DS_MODALFRAME (windows only)
constexpr uint32_t kSetFont = 0x00000040;      // DS_SETFONT (windows only)
// List boxes.
constexpr uint32_t kListNotify = 0x0001;            // LBS_NOTIFY
constexpr uint32_t kListSort = 0x0002;              // LBS_SORT
constexpr uint32_t kListOwnerDrawFixed = 0x0010;    // LBS_OWNERDRAWFIXED
constexpr uint32_t kListHasStrings = 0x0040;        // LBS_HASSTRINGS
constexpr uint32_t kListNoIntegralHeight = 0x0100;  // LBS_NOINTEGRALHEIGHT
// Edits.
constexpr uint32_t kEditPassword = 0x0020;    // ES_PASSWORD
constexpr uint32_t kEditAutoHScroll = 0x0080; // ES_AUTOHSCROLL
constexpr uint32_t kEditReadOnly = 0x0800;    // ES_READONLY
// Statics.
constexpr uint32_t kStaticThinBorder = 0x00800000;  // a thin border (WS_BORDER)
}  // namespace style

// Extended window styles.
namespace exstyle {
constexpr uint32_t kAppWindow = 0x00040000;     // WS_EX_APPWINDOW: shown in the taskbar
constexpr uint32_t kControlParent = 0x00010000; // WS_EX_CONTROLPARENT
constexpr uint32_t kTopmost = 0x00000008;       // WS_EX_TOPMOST
}  // namespace exstyle

struct ControlTemplate {
  int id = -1;  // -1: a control nobody addresses (labels, group boxes)
  ControlKind kind = ControlKind::StaticText;
  std::string text;
  Rect rect;  // dialog units
  // kVisible is added unless the control is listed hidden; buttons, edits and lists
  // also get kTabStop unless noTabStop is given (the resource compiler's defaults).
  uint32_t style = 0;
  uint32_t iconResource = 0;  // Icon kind: the icon resource shown
};

struct DialogTemplate {
  uint32_t id = 0;
  std::string caption;
  Size size;  // dialog units
  std::string fontName = "MS Sans Serif";
  int fontPointSize = 8;
  uint32_t style = style::kPopup | style::kCaption | style::kSysMenu | style::kModalFrame;
  uint32_t exStyle = 0;
  std::vector<ControlTemplate> controls;

  const ControlTemplate* FindControl(int controlId) const;
};

// Builders that keep templates short and apply the resource compiler's defaults
// (visible; tab stop for buttons, edits and lists). Pass kHidden/kNoTabStop in
// `extra` to drop a default, and any style bits to add.
namespace ctl {
constexpr uint32_t kHidden = 0x1;     // flag for the builders: not visible
constexpr uint32_t kNoTabStop = 0x2;  // flag for the builders: no tab stop
ControlTemplate Make(ControlKind kind, int id, std::string text, Rect rect, uint32_t styleBits = 0,
                     uint32_t builderFlags = 0);
}  // namespace ctl

}  // namespace zentrel::ui
