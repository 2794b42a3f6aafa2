#include "ui/pages/progress_dialog.h"

#include "records/string_table.h"

namespace zentrel::ui {

const DialogTemplate& ProgressDialogTemplate() {
  // Hidden until the flash sequence shows it; the frame's close box only hides it
  // (a modeless dialog's Cancel).
  static const DialogTemplate kTemplate{
      progress_dialog::kTemplateId,
      "Programming",
      Size{236, 62},
      "MS Sans Serif",
      8,
      style::kPopup | style::kCaption | style::kSysMenu | style::kModalFrame | style::kSetFont,
      0,
      {
          ctl::Make(ControlKind::StaticText, progress_dialog::kTextId, "", Rect::FromXYWH(10, 8, 216, 20)),
          ctl::Make(ControlKind::ProgressBar, progress_dialog::kBarId, "", Rect::FromXYWH(10, 36, 216, 12),
                    style::kBorder),
      },
  };
  return kTemplate;
}

CProgressDlg::CProgressDlg(CWnd* parent) : CDialog(ProgressDialogTemplate(), parent) {}

void CProgressDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, progress_dialog::kBarId, progressBar);
}

BOOL CProgressDlg::OnInitDialog() {
  // Comes first because the base initialisation runs the data exchange that binds progressBar,
  // which the range call below needs.
  CDialog::OnInitDialog();
  SetDlgItemText(progress_dialog::kTextId, LoadStringResource(progress_dialog::kTextString));
  // The step stays at the control's default of 10.
  progressBar.SetRange32(0, progress_dialog::kRangeEnd);
  return TRUE;
}

void CProgressDlg::Show(bool visible) {
  if (IsWindow()) ShowWindow(visible ? SW_SHOWNORMAL : SW_HIDE);
}

void CProgressDlg::SetPos(int position) {
  if (progressBar.IsWindow()) progressBar.SetPos(position);
}

// With a step of 10 and a range of 0 to 20000, it takes 2000 calls to fill the bar.
void CProgressDlg::StepIt() {
  if (progressBar.IsWindow()) progressBar.StepIt();
}

void CProgressDlg::Repaint() {
  if (IsWindow()) RedrawWindow();
}

}  // namespace zentrel::ui
