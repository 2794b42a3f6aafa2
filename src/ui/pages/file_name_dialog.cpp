#include "ui/pages/file_name_dialog.h"

#include "records/string_table.h"
#include "records/bios_image.h"

namespace zentrel::ui {

const DialogTemplate& FileNameDialogTemplate() {
  using namespace file_name_dialog;
  static const DialogTemplate source = [] {
    DialogTemplate t;
    t.id = kTemplateId;
    t.caption = "Enter File Name";
    // One line taller than the prompt, field and buttons need: the hint's line.
    t.size = Size{261, 71};
    t.style = style::kPopup | style::kCaption | style::kSysMenu | style::kModalFrame | style::kSetFont;
    t.controls = {
        ctl::Make(ControlKind::StaticText, kPromptId, "Please input BIOS file name :", Rect::FromXYWH(7, 7, 247, 8)),
        ctl::Make(ControlKind::Edit, kNameEditId, "", Rect::FromXYWH(7, 19, 247, 14),
                  style::kBorder | style::kEditAutoHScroll),
        ctl::Make(ControlKind::DefaultButton, IDOK, "OK", Rect::FromXYWH(21, 40, 50, 14)),
        ctl::Make(ControlKind::PushButton, IDCANCEL, "Cancel", Rect::FromXYWH(86, 40, 50, 14)),
        ctl::Make(ControlKind::PushButton, kBrowseId, "Browse....", Rect::FromXYWH(204, 40, 50, 14)),
        ctl::Make(ControlKind::StaticText, kHintId, "", Rect::FromXYWH(7, 58, 247, 8)),
    };
    return t;
  }();
  return source;
}

CFileNameDlg::CFileNameDlg(CWnd* parent) : CDialog(FileNameDialogTemplate(), parent) {
  MapCommand(file_name_dialog::kBrowseId, [this] { OnBrowse(); });
}

void CFileNameDlg::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, file_name_dialog::kNameEditId, chosenFileName); }

BOOL CFileNameDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(file_name_dialog::kPromptId, LoadStringResource(file_name_dialog::kPromptString));
  SetDlgItemText(file_name_dialog::kHintId, LoadStringResource(file_name_dialog::kHintString));
  SendMessage(DM_SETDEFID, IDOK);
  return TRUE;
}

void CFileNameDlg::OnBrowse() {
  // By the layout, so an Award ROM (whose bit wins over Phoenix's) offers .bin files.
  const char* filter = layout::Of(RomInfo.flags) == layout::Kind::Phoenix ? file_name_dialog::kPhoenixFilter
                                                                          : file_name_dialog::kOtherFilter;
  CFileDialog dialog(TRUE, nullptr, nullptr, file_name_dialog::kBrowseFlags, filter, this);
  dialog.DoModal();
  // The dialog's answer replaces the name, a cancelled one with nothing.
  chosenFileName = dialog.GetPathName();
  // The edit has to follow the field: OnOK reads the edit back, and would otherwise overwrite the
  // browsed name with the old text.
  SetDlgItemText(file_name_dialog::kNameEditId, chosenFileName);
}

void CFileNameDlg::OnOK() {
  cancelled = 0;
  UpdateData(TRUE);
  EndDialog(IDOK);
}

// Typed text is not read back here, but a name already set by OnBrowse stays in chosenFileName.
// Check Cancelled() before using the name.
void CFileNameDlg::OnCancel() {
  cancelled = 1;
  EndDialog(IDCANCEL);
}

}  // namespace zentrel::ui
