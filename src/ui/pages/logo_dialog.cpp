/*
 * Shows the logo as a modal splash screen: initialisation loads the bitmap and starts the timer,
 * painting copies the bitmap, and the timer ends the modal loop.
 */
#include "ui/pages/logo_dialog.h"

namespace zentrel::ui {

CLogoDlg::CLogoDlg(CWnd* parent) : CDialog(LogoDialogTemplate(), parent) {
  MapMessage(WM_PAINT, [this](WPARAM, LPARAM) {
    OnPaint();
    return LRESULT{0};
  });
  MapMessage(WM_TIMER, [this](WPARAM timerId, LPARAM) {
    OnTimer(timerId);
    return Default();
  });
}

BOOL CLogoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  logoBitmap.DeleteObject();
  logoBitmap.Attach(LoadBitmapResource(kLogoBitmapId));
  // Placed hidden and centred now; the modal loop shows it.
  SetWindowPos(nullptr, logo_dialog::kX, logo_dialog::kY, kLogoWidth, kLogoHeight, SWP_HIDEWINDOW);
  CenterWindow();
  SetTimer(logo_dialog::kTimerId, logo_dialog::kShowMs);
  return TRUE;
}

void CLogoDlg::OnPaint() {
  CPaintDC dc(this);
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap* previous = memory.SelectObject(&logoBitmap);
  dc.BitBlt(0, 0, kLogoWidth, kLogoHeight, &memory, 0, 0, SRCCOPY);
  // The bitmap must be out of the memory context before it is deleted: GDI does not delete one
  // that is still selected.
  memory.SelectObject(previous);
  memory.DeleteDC();
}

void CLogoDlg::OnTimer(uintptr_t timerId) {
  if (timerId == logo_dialog::kTimerId) EndDialog(0);
}

}  // namespace zentrel::ui
