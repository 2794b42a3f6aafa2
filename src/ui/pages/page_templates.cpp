// The dialog templates of the four property pages, the password check and the logo
// screen: ids, texts, positions and sizes in dialog units, and styles, as the hosts
// build the windows from them.
#include "ui/framework/framework.h"
#include "ui/pages/about_page.h"
#include "ui/pages/general_page.h"
#include "ui/pages/keep_data_page.h"
#include "ui/pages/logo_dialog.h"
#include "ui/pages/password_dialog.h"
#include "ui/pages/verify_page.h"

namespace zentrel::ui {
namespace {

// The id of controls that no code looks up, such as group boxes, fixed texts and icons; several
// controls of one page may share it.
constexpr int kNoId = -1;
// A property page is a captioned child of its sheet; the caption is the tab label.
constexpr uint32_t kPageStyle = style::kChild | style::kCaption | style::kSetFont;
// Shared by the four pages. The widest groups start at 7 and are 336 wide, which leaves 350 - 343
// = 7 units on the right as well.
constexpr Size kPageSize{350, 230};

// Gives the parts the property pages have in common; the control list is left for the caller to
// fill.
DialogTemplate Page(uint32_t id, std::string caption) {
  DialogTemplate t;
  t.id = id;
  t.caption = std::move(caption);
  t.size = kPageSize;
  t.style = kPageStyle;
  return t;
}

// An automatic check box changes its own mark when clicked, so a handler reads the new state and
// need not set it. The style bits and the builder flags are separate arguments: a box that is both
// disabled and hidden needs one of each.
ControlTemplate Box(int id, std::string text, int x, int y, int w, int h, uint32_t styleBits = 0,
                    uint32_t builderFlags = 0) {
  return ctl::Make(ControlKind::AutoCheckBox, id, std::move(text), Rect::FromXYWH(x, y, w, h), styleBits, builderFlags);
}

// Only a frame with a heading: the controls drawn inside it are placed in page coordinates, so
// moving a group does not move them.
ControlTemplate Group(std::string text, int x, int y, int w, int h) {
  return ctl::Make(ControlKind::GroupBox, kNoId, std::move(text), Rect::FromXYWH(x, y, w, h));
}

// Takes no style bits, only builder flags, which are enough to create a label hidden. A label
// whose text is set at run time needs an id of its own instead of kNoId.
ControlTemplate Label(int id, std::string text, int x, int y, int w, int h, uint32_t builderFlags = 0) {
  return ctl::Make(ControlKind::StaticText, id, std::move(text), Rect::FromXYWH(x, y, w, h), 0, builderFlags);
}

}  // namespace

// The lambda runs on the first call only; later calls return the same object, as in the other
// template functions here.
const DialogTemplate& GeneralPageTemplate() {
  using namespace general_page;
  static const DialogTemplate source = [] {
    DialogTemplate t = Page(kTemplateId, "General Page");
    constexpr uint32_t kCommon = style::kListNotify | style::kListNoIntegralHeight | style::kVScroll | style::kBorder;
    // The two information lists are drawn by their owner but still store their strings, so the
    // drawing code can ask the list for a row's text.
    constexpr uint32_t kInfoList = kCommon | style::kListOwnerDrawFixed | style::kListHasStrings;
    // The status list is sorted: a line added in the ordinary way is placed by its text and not by
    // the time it arrived.
    constexpr uint32_t kStatus = kCommon | style::kListSort;
    // Each list lies inside its group with a margin: the ROM list ends at 156 + 178 = 334 and 20 +
    // 86 = 106, its group at 148 + 195 = 343 and 7 + 107 = 114. A group and its list have to be
    // moved together.
    t.controls = {
        ctl::Make(ControlKind::PushButton, kLoadButtonId, "Load BIOS Binary File", Rect::FromXYWH(7, 9, 128, 18)),
        ctl::Make(ControlKind::PushButton, kSaveButtonId, "Save ROM BIOS to File", Rect::FromXYWH(7, 34, 128, 18)),
        ctl::Make(ControlKind::PushButton, kFlashButtonId, "Flash BIOS !", Rect::FromXYWH(7, 59, 128, 18)),
        Group("ROM BIOS Information", 148, 7, 195, 107),
        Group("New BIOS Information", 148, 120, 195, 107),
        Group("Program Status", 7, 83, 130, 144),
        ctl::Make(ControlKind::ListBox, kRomInfoListId, "", Rect::FromXYWH(156, 20, 178, 86), kInfoList),
        ctl::Make(ControlKind::ListBox, kNewBiosListId, "", Rect::FromXYWH(156, 133, 178, 86), kInfoList),
        ctl::Make(ControlKind::ListBox, kStatusListId, "", Rect::FromXYWH(13, 94, 116, 126), kStatus),
    };
    return t;
  }();
  return source;
}

// The force box and the fourteen keep boxes are created enabled and without a mark; which of them
// are offered is settled when the page initialises. The seven boxes with plain numbers are those
// of kNeverUsedIds and are created disabled.
const DialogTemplate& KeepDataPageTemplate() {
  using namespace keep_data_page;
  static const DialogTemplate source = [] {
    DialogTemplate t = Page(kTemplateId, "Keep Data Page");
    // The left column has a box every 15 units from 82 to 202, the disabled ones on the right
    // stand 12 apart from 141 to 213. The last ends at 213 + 10 = 223, just where the group ends
    // (48 + 175), so another row needs a taller group. Id 1007 is also the main window's start-up
    // box; ids need to differ only within one dialog.
    t.controls = {
        Group("Keep Data Setting", 7, 48, 336, 175),
        Label(kNoId,
              "Warning : The Keep Data selection in this page is for engineers only. The wrong settings can \n"
              " damage the BIOS in the system",
              9, 17, 305, 19),
        Box(kForceUpdateAllId, "Force to update All BIOS", 21, 63, 126, 10),
        Box(kHdcpKeyId, "Keep HDCP Key data", 196, 67, 78, 10),
        Box(kDmiId, "Keep DMI data", 196, 82, 73, 10),
        Box(kPasswordId, "Keep Password data", 47, 82, 86, 10),
        Box(kEscdId, "Keep ESCD data", 196, 97, 93, 10),
        Box(kScPasswordId, "Keep Smart Card Password data", 47, 97, 119, 10),
        Box(kEventLogId, "Keep Event Log", 196, 112, 61, 10),
        Box(kMasterLogoId, "Keep Master logo data", 47, 112, 96, 10),
        Box(kSlaveLogoId, "Keep Slave logo data", 47, 127, 105, 10),
        Box(kSlpDataId, "Keep SLP Data", 196, 128, 60, 10),
        Box(kBootBlockId, "Keep Boot Block data", 47, 142, 116, 10),
        Box(kBbvlId, "Keep BBVL+ Firmware data", 47, 157, 136, 10),
        Box(kKbcId, "Keep KBC Firmware data", 47, 172, 117, 10),
        Box(kInvertEepromId, "Keep Invert EEPROM data (NVS inside)", 47, 187, 137, 10),
        Box(kFingerprintId, "Keep Finger Print data", 47, 202, 128, 10),
        Box(1024, "Keep NVS data", 191, 141, 96, 10, style::kDisabled),
        Box(1038, "Keep BU Code data", 191, 153, 101, 10, style::kDisabled),
        Box(1026, "Keep NS591 KBC Parameters data", 191, 165, 131, 10, style::kDisabled),
        Box(1027, "Keep Panel Table data", 191, 177, 113, 10, style::kDisabled),
        Box(1030, "Keep Thermal Table data", 191, 189, 120, 10, style::kDisabled),
        Box(1041, "Keep Charger EEPROM data", 191, 201, 110, 10, style::kDisabled),
        Box(1007, "Keep Power Event data", 191, 213, 82, 10, style::kDisabled),
    };
    return t;
  }();
  return source;
}

// The upper group holds what is checked before an update, the lower one mainly what happens during
// and after it.
const DialogTemplate& VerifyPageTemplate() {
  using namespace verify_page;
  static const DialogTemplate source = [] {
    DialogTemplate t = Page(kTemplateId, "Verify Page");
    // Automatic radio buttons clear the others of their group when one is chosen, so reboot and
    // shutdown are not both selected by clicking.
    auto radio = [](int id, std::string text, int x, int y, int w, int h) {
      return ctl::Make(ControlKind::AutoRadioButton, id, std::move(text), Rect::FromXYWH(x, y, w, h), 0,
                       ctl::kNoTabStop);
    };
    // The two hidden, disabled boxes have nearly the same texts as the radio buttons further down,
    // but ids of their own: the visible choice between reboot and shutdown is made with the radio
    // buttons.
    t.controls = {
        Label(kNoId,
              "Warning : The Verify selection in this page is for engineers only. The wrong settings can \n"
              " damage the BIOS in the system",
              10, 14, 305, 19),
        Group("Verify Setting", 7, 41, 336, 93),
        Box(kVerifyAllId, "Verify All", 23, 58, 44, 10),
        Box(kModelIdId, "Verify Model ID", 54, 77, 84, 10),
        Box(kChecksumId, "Verify CheckSum", 54, 98, 95, 10),
        Box(kReleaseDateId, "Verify Release BIOS Date", 54, 119, 109, 10),
        Box(kPasswordId, "Check Password ", 193, 77, 81, 10),
        Box(kPowerId, "Check Power", 193, 98, 97, 10),
        Box(kBiosSizeId, "Check BIOS size", 193, 119, 99, 10),
        Box(kHiddenRebootId, "Auto reboot system after update BIOS", 153, 48, 163, 10, style::kDisabled, ctl::kHidden),
        Box(kHiddenShutdownId, "Auto ShutDown System after update BIOS", 152, 58, 184, 10, style::kDisabled,
            ctl::kHidden),
        Group("Other Setting", 7, 139, 336, 84),
        Box(kDoNotFlashOldBiosId, "Do NOT permit to flash old BIOS  ( Release BIOS Date )", 26, 155, 227, 11),
        radio(kRebootRadioId, "Auto reboot system after update BIOS", 25, 169, 178, 10),
        radio(kShutdownRadioId, "Auto shutdown after update BIOS", 25, 182, 158, 10),
        Box(kLoadDefaultCmosId, "Load CMOS default when system reboot after update BIOS", 25, 193, 224, 10),
        Box(kExecuteFromNewBiosId, "Execute flash module from new BIOS", 25, 206, 167, 10),
        ctl::Make(ControlKind::PushButton, kMakeZsetId, "Make ZSET.TXT", Rect::FromXYWH(267, 200, 66, 14)),
    };
    return t;
  }();
  return source;
}

// Icon and texts are fixed here except for the warning, which starts empty.
const DialogTemplate& AboutPageTemplate() {
  using namespace about_page;
  static const DialogTemplate source = [] {
    DialogTemplate t = Page(kTemplateId, "About");
    ControlTemplate icon = ctl::Make(ControlKind::Icon, kNoId, "", Rect::FromXYWH(23, 35, 20, 20));
    icon.iconResource = kProgramIconId;
    // The warning label is created hidden, so giving it a text is not enough to make it visible.
    // Its height of 40 is room for five lines of the 8 units used for the single-line labels.
    t.controls = {
        icon,
        Label(kNoId, kVersionText, 63, 35, 175, 8),
        Label(kNoId, kMakerText, 63, 49, 186, 8),
        Label(kWarningTextId, "", 26, 179, 297, 40, ctl::kHidden),
    };
    return t;
  }();
  return source;
}

// A popup of its own and not a sheet page, so it sets its size and style itself instead of
// starting from Page.
const DialogTemplate& PasswordDialogTemplate() {
  using namespace password_dialog;
  static const DialogTemplate source = [] {
    DialogTemplate t;
    t.id = kTemplateId;
    t.caption = "Password Check";
    t.size = Size{200, 62};
    t.style = style::kPopup | style::kCaption | style::kSysMenu | style::kModalFrame | style::kSetFont;
    // The prompt is empty until the dialog initialises and loads it from the string table. The
    // buttons span 43 to 93 and 107 to 157, which leaves 43 units on either side of the 200.
    t.controls = {
        Label(kPromptId, "", 7, 7, 186, 8),
        ctl::Make(ControlKind::Edit, kEditId, "", Rect::FromXYWH(7, 19, 186, 14),
                  style::kBorder | style::kEditPassword | style::kEditAutoHScroll),
        ctl::Make(ControlKind::DefaultButton, IDOK, "OK", Rect::FromXYWH(43, 40, 50, 14)),
        ctl::Make(ControlKind::PushButton, IDCANCEL, "Cancel", Rect::FromXYWH(107, 40, 50, 14)),
    };
    return t;
  }();
  return source;
}

// Has no controls and no caption: the picture is painted and a timer closes the window. The size
// given here is temporary, since the dialog's initialisation sets the logo's own width and height.
const DialogTemplate& LogoDialogTemplate() {
  static const DialogTemplate source = [] {
    DialogTemplate t;
    t.id = logo_dialog::kTemplateId;
    t.caption = "";
    t.size = Size{512, 380};
    t.style = style::kPopup | style::kBorder;
    return t;
  }();
  return source;
}

}  // namespace zentrel::ui
