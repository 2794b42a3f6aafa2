// The "Programming" dialog: a line of text and a bar that the flash sequence moves
// while the ROM is programmed. The General page creates it modeless and hidden; the
// flash sequence drives it through the ProgressView interface.
#pragma once

#include <cstdint>

#include "records/page_context.h"
#include "ui/framework/framework.h"

namespace zentrel::ui {

namespace progress_dialog {
constexpr uint32_t kTemplateId = 136;
constexpr int kTextId = 1045;
constexpr int kBarId = 1044;
constexpr uint32_t kTextString = 110;
constexpr int kRangeEnd = 20000;
}  // namespace progress_dialog

const DialogTemplate& ProgressDialogTemplate();

class CProgressDlg : public CDialog, public ProgressView {
 public:
  explicit CProgressDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // ProgressView. Without a window (never created) they do nothing.
  void Show(bool visible) override;
  void SetPos(int position) override;
  void StepIt() override;
  void Repaint() override;

  CProgressCtrl progressBar;  // control 1044
};

}  // namespace zentrel::ui
