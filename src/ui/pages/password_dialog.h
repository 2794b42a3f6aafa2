// The setup password check: one attempt per run. The keys typed into the masked field
// go to the firmware's comparison; a wrong password, a refused request or Cancel set
// RunStatus bit 0x200000, which keeps the main window from opening.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/host/locked_bytes.h"
#include "ui/framework/framework.h"
#include "ui/pages/password_edit.h"

namespace zentrel::ui {

namespace password_dialog {
constexpr uint32_t kTemplateId = 134;
constexpr int kPromptId = 1011;
constexpr int kEditId = 1009;
constexpr uint32_t kPromptString = 104;
constexpr uint8_t kCheckMode = 3;
constexpr const char* kErrorText = "Password Check Error !";
constexpr const char* kErrorCaption = "Check Password";
}  // namespace password_dialog

const DialogTemplate& PasswordDialogTemplate();

class CPasswordDlg : public CDialog {
 public:
  explicit CPasswordDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

  CPasswordEdit passwordEdit;  // control 1009

 private:
  // The check is made or cancelled: the keys are wiped, core dumps allowed again.
  void ForgetKeys();

  // From the dialog's start until its keys are wiped: no core dump meanwhile.
  std::optional<platform::NoCoreDumps> noCoreDumps_;
};

}  // namespace zentrel::ui
