#include "ui/pages/password_dialog.h"

#include <string.h>

#include "firmware/firmware_queries.h"
#include "records/end_reason.h"
#include "records/run_state.h"
#include "records/string_table.h"

namespace zentrel::ui {

CPasswordDlg::CPasswordDlg(CWnd* parent) : CDialog(PasswordDialogTemplate(), parent) {}

void CPasswordDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, password_dialog::kEditId, passwordEdit);
}

BOOL CPasswordDlg::OnInitDialog() {
  if (!noCoreDumps_) noCoreDumps_.emplace();
  CDialog::OnInitDialog();
  SetDlgItemText(password_dialog::kPromptId, LoadStringResource(password_dialog::kPromptString));
  return TRUE;
}

void CPasswordDlg::ForgetKeys() {
  passwordEdit.WipeKeys();
  noCoreDumps_.reset();
}

void CPasswordDlg::OnOK() {
  platform::LockedBytes keys(password_edit::kKeyBytes);
  int count = 0;
  passwordEdit.CopyKeys(&keys, &count);
  uint8_t code = 0;
  const bool accepted =
      keys.size() == password_edit::kKeyBytes &&
      SetChkSetupPasswd(password_dialog::kCheckMode, keys.data(), static_cast<uint32_t>(count), &code);
  keys.Clear();
  ForgetKeys();
  if (!accepted) {
    NoteEndReason(password_dialog::kErrorText);
    platform::MessageBoxA(Handle(), password_dialog::kErrorText, password_dialog::kErrorCaption, MB_OK | MB_TOPMOST);
    RunStatus |= status::kPasswordFailed;
  }
  EndDialog(IDOK);
}

void CPasswordDlg::OnCancel() {
  ForgetKeys();
  RunStatus |= status::kPasswordFailed;
  EndDialog(IDCANCEL);
}

}  // namespace zentrel::ui
