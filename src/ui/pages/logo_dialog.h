// The splash screen: the program's logo (bitmap 138) in a borderless popup for two
// seconds; it closes itself at its timer and needs no input.
#pragma once

#include <cstdint>

#include "ui/framework/framework.h"

namespace zentrel::ui {

namespace logo_dialog {
constexpr uint32_t kTemplateId = 137;
constexpr uintptr_t kTimerId = 111;
constexpr UINT kShowMs = 2000;
constexpr int kX = 80;
constexpr int kY = 100;
}  // namespace logo_dialog

const DialogTemplate& LogoDialogTemplate();

class CLogoDlg : public CDialog {
 public:
  explicit CLogoDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void OnPaint();
  void OnTimer(uintptr_t timerId);

  CBitmap logoBitmap;  // empty until the dialog initialises; deleted with the object
};

}  // namespace zentrel::ui
