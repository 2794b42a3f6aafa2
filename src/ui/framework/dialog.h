// Dialogs built from templates: modal (DoModal runs a nested message loop until
// EndDialog) and modeless (Create; EndDialog then only hides the window), with the
// data exchange between controls and members.
#pragma once

#include <cstdint>
#include <string>

#include "ui/framework/window.h"

namespace zentrel::ui {

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;  // TRUE: controls -> members
};

// Binds a member control object to control `id` (once; later calls do nothing).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Text of control `id` <-> value.
void DDX_Text(CDataExchange* dx, int id, std::string& value);
// Check state of button `id` <-> value (BST_*).
void DDX_Check(CDataExchange* dx, int id, int& value);

class CDialog : public CWnd {
 public:
  // The template must outlive the dialog (templates are static data).
  explicit CDialog(const DialogTemplate& source, CWnd* parent = nullptr);
  ~CDialog() override;

  // Creates the window, runs OnInitDialog, shows it and dispatches messages until
  // EndDialog; returns the EndDialog result (-1 when the window could not be made).
  virtual intptr_t DoModal();
  // Creates the window modeless as a child of `parent`'s family (shown only when the
  // template is visible); runs OnInitDialog. FALSE when it exists already.
  virtual BOOL Create(CWnd* parent = nullptr);
  // Ends a modal run with `result`; hides a modeless window.
  void EndDialog(int result);
  bool EndRequested() const { return endRequested_; }

  virtual BOOL OnInitDialog();  // runs the data exchange into the controls
  virtual void OnOK();          // data exchange out of the controls, then EndDialog(IDOK)
  virtual void OnCancel();      // EndDialog(IDCANCEL)
  virtual void DoDataExchange(CDataExchange* dx) { (void)dx; }
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // Makes `id` the default push button (DM_SETDEFID).
  void SetDefID(UINT id);
  UINT GetDefID() const { return defId_; }

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Creates the window (for CPropertyPage too) and runs WM_INITDIALOG.
  bool CreateAndInitialise(CWnd* parent, WindowKind kind);

  CWnd* parentAtConstruction_;

 private:
  bool endRequested_ = false;
  int result_ = 0;
  UINT defId_ = 0;
};

}  // namespace zentrel::ui
