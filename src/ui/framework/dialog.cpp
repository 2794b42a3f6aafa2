#include "ui/framework/dialog.h"

#include "ui/framework/framework.h"
#include "ui/framework/framework_internals.h"
#include "ui/framework/interface_thread.h"

namespace zentrel::ui {

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // A control that already has a window is left alone, which lets DoDataExchange run again on
  // every UpdateData.
  if (!dx || !dx->m_pDlgWnd || !dx->m_pDlgWnd->IsWindow() || control.IsWindow()) return;
  control.SubclassDlgItem(id, dx->m_pDlgWnd);
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  // When the dialog has no such control, the value keeps what it held.
  if (!dx || !dx->m_pDlgWnd || !dx->m_pDlgWnd->IsWindow() || !dx->m_pDlgWnd->GetDlgItem(id)) return;
  if (dx->m_bSaveAndValidate)
    value = dx->m_pDlgWnd->GetDlgItemText(id);
  else
    dx->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  if (!dx || !dx->m_pDlgWnd || !dx->m_pDlgWnd->IsWindow() || !dx->m_pDlgWnd->GetDlgItem(id)) return;
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(dx->m_pDlgWnd->IsDlgButtonChecked(id));
  else
    dx->m_pDlgWnd->CheckDlgButton(id, static_cast<UINT>(value));
}

CDialog::CDialog(const DialogTemplate& source, CWnd* parent) : parentAtConstruction_(parent) { template_ = &source; }

CDialog::~CDialog() {
  // Handlers of the derived class must not run while the window goes.
  ClearMessageMap();
  DestroyWindow();
}

bool CDialog::CreateAndInitialise(CWnd* parent, WindowKind kind) {
  // State from an earlier run is cleared so that the same object can be shown again.
  endRequested_ = false;
  result_ = 0;
  defId_ = 0;
  // If the template lists several default buttons, the last one wins.
  for (const ControlTemplate& control : template_->controls)
    if (control.kind == ControlKind::DefaultButton) defId_ = static_cast<UINT>(control.id);
  if (!CreateFromTemplate(*template_, parent, kind)) return false;
  SendMessage(WM_INITDIALOG);
  // Initialisation may itself destroy the window, so creation alone does not count as success.
  return IsWindow();
}

intptr_t CDialog::DoModal() {
  if (IsWindow()) return -1;
  modal_ = true;
  if (!CreateAndInitialise(parentAtConstruction_, WindowKind::TopLevel)) {
    modal_ = false;
    return -1;
  }
  // A dialog ended by its own initialisation is never shown.
  if (!endRequested_) {
    ShowWindow(SW_SHOWNORMAL);
    WithHost([&](Host& host) { host.ModalLoopStarting(*this); });
    RunMessageLoopUntil([this] { return endRequested_ || !IsWindow() || RunAskedToEnd(); });
    // A run asked to end cancels the dialog as its Cancel button would (so that what
    // the dialog holds is cleared its own way), and ends it even where Cancel would not.
    if (!endRequested_ && IsWindow()) {
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
      if (!endRequested_) result_ = IDCANCEL;
    }
    WithHost([&](Host& host) { host.ModalLoopEnded(*this); });
  }
  const int result = result_;
  DestroyWindow();
  modal_ = false;
  endRequested_ = false;
  return result;
}

BOOL CDialog::Create(CWnd* parent) {
  if (IsWindow()) return FALSE;
  modal_ = false;
  if (!CreateAndInitialise(parent ? parent : parentAtConstruction_, WindowKind::TopLevel)) return FALSE;
  if ((template_->style & style::kVisible) && !IsShown()) ShowWindow(SW_SHOW);
  return TRUE;
}

void CDialog::EndDialog(int result) {
  result_ = result;
  if (modal_) {
    endRequested_ = true;
    // The flag alone would not be noticed by a loop that is waiting for messages; waking the queue
    // makes it test its condition again.
    ThisThreadQueue().Wake();
  } else {
    ShowWindow(SW_HIDE);
  }
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::SetDefID(UINT id) { SendMessage(DM_SETDEFID, id); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The base class goes first, and a command it handles never reaches OnOK or OnCancel.
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
  }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_CLOSE:
      // Closing a dialog by its frame is its Cancel.
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
      return 0;
    case DM_SETDEFID: {
      const UINT previous = defId_;
      defId_ = static_cast<UINT>(wParam);
      // Both the old and the new default button are reported, after defId_ has changed, so that a
      // host reading GetDefID sees the new value for each.
      for (int id : {static_cast<int>(previous), static_cast<int>(defId_)})
        if (CWnd* button = GetDlgItem(id)) FrameworkInternals::NotifyControl(*button, ControlChange::DefaultButton, -1);
      return TRUE;
    }
    // The id goes in the low word and DC_HASDEFID in the high word; 0 means there is no default
    // button.
    case DM_GETDEFID: return defId_ ? MAKELPARAM(static_cast<uint16_t>(defId_), DC_HASDEFID) : 0;
    default: return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

}  // namespace zentrel::ui
