// The General page: where the work is done. Building it reads the current ROM and,
// when asked for, checks the setup password; its buttons load an image, save the ROM
// and flash. It lends its lists, dialogs and image buffer to those operations as their
// GeneralPageContext. A silent run uses the page object without ever giving it a
// window: its lists then hold their lines in memory and its boxes have no owner.
#pragma once

#include <cstdint>

#include "records/page_context.h"
#include "ui/framework/framework.h"
#include "ui/pages/color_list_box.h"
#include "ui/pages/file_name_dialog.h"
#include "ui/pages/password_dialog.h"
#include "ui/pages/progress_dialog.h"

namespace zentrel::ui {

namespace general_page {
constexpr uint32_t kTemplateId = 129;
constexpr int kLoadButtonId = 1012;
constexpr int kSaveButtonId = 1002;
constexpr int kFlashButtonId = 1003;
constexpr int kRomInfoListId = 1004;
constexpr int kNewBiosListId = 1005;
constexpr int kStatusListId = 1006;
constexpr COLORREF kInfoListHighlight = 0xFFFFFF;
}  // namespace general_page

const DialogTemplate& GeneralPageTemplate();

// GeneralPageContext's UpdateData() and the dialog's UpdateData(BOOL) share a name:
// this adapter takes the context's side so that one class can be both.
class GeneralPageContextAdapter : public GeneralPageContext {
 public:
  void UpdateData() final { ExchangeFromControls(); }

 protected:
  virtual void ExchangeFromControls() = 0;
};

class CGeneralPage : public CPropertyPage, public GeneralPageContextAdapter {
 public:
  // Reads the current ROM, checks the setup password when verifyPassword asks for it,
  // and creates the hidden progress dialog unless that check failed.
  CGeneralPage();
  // Frees the image buffer and the ROM copy.
  ~CGeneralPage() override;

  using CDialog::UpdateData;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // The operations behind the buttons (1012, 1002, 1003); the main window and the
  // silent run call them directly too.
  void LoadBiosImage();
  void SaveRomToFile();
  void FlashBios();
  // The two information lists (1004 and 1005) filled from RomInfo and the image record.
  int FillRomInfoList();
  int FillNewBiosInfoList();

  // GeneralPageContext.
  platform::WindowHandle Owner() const override { return Handle(); }
  LineList& StatusList() override { return statusList; }
  LineList& RomInfoList() override { return romInfoList; }
  LineList& NewBiosList() override { return newBiosList; }
  FileNameChooser& FileNameDialog() override { return fileNameDialog; }
  ProgressView& Progress() override { return progressDialog; }
  ImageBufferSlot& ImageBuffer() override { return imageBuffer; }
  void PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  bool PumpOneMessage(bool mainWindowOnly) override;
  void RepaintPage() override;
  void AllowClosing(bool allowed) override;

  // Members, in the order they are built.
  CColorListBox statusList;     // 1006
  CColorListBox newBiosList;    // 1005
  CColorListBox romInfoList;    // 1004
  CPasswordDlg passwordDialog;  // shown at most once, while the page is built
  CFileNameDlg fileNameDialog;  // shared by loading and the ROM backup
  CProgressDlg progressDialog;  // modeless, hidden until the flash sequence shows it
  ImageBufferSlot imageBuffer;  // start null until the first load

 protected:
  void ExchangeFromControls() override { CDialog::UpdateData(TRUE); }

 private:
  void CheckSetupPassword();
};

}  // namespace zentrel::ui
