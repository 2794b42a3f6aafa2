// The small modal dialog in which the user names a file: the image to load or the
// file the ROM is saved to. One instance serves both, so the name entered last is
// offered again; "Browse...." opens the system's file-open dialog filtered to the
// file type of the current ROM's layout. That dialog takes only a file that exists, so
// a line below the buttons says that a new file's name is typed in the field.
#pragma once

#include <cstdint>
#include <string>

#include "records/page_context.h"
#include "records/string_table.h"
#include "ui/framework/framework.h"

namespace zentrel::ui {

namespace file_name_dialog {
constexpr uint32_t kTemplateId = 135;
constexpr int kPromptId = 1014;
constexpr int kNameEditId = 1013;
constexpr int kBrowseId = 1015;
constexpr int kHintId = 1016;
constexpr uint32_t kPromptString = 105;
constexpr uint32_t kHintString = strings::kFileNameHint;
constexpr uint32_t kBrowseFlags = 0x13808;  // no change of folder, path and file must exist, ...
constexpr const char* kPhoenixFilter = "WPHFiles (*.wph) | *.wph||";
constexpr const char* kOtherFilter = "BINFiles (*.bin) | *.bin||";
}  // namespace file_name_dialog

const DialogTemplate& FileNameDialogTemplate();

// FileNameChooser's DoModal has no result while the dialog's has one: this
// adapter takes the chooser's side so that both can live in one class.
class FileNameChooserAdapter : public FileNameChooser {
 public:
  void DoModal() final { RunChooser(); }

 protected:
  virtual void RunChooser() = 0;
};

class CFileNameDlg : public CDialog, public FileNameChooserAdapter {
 public:
  explicit CFileNameDlg(CWnd* parent = nullptr);

  using CDialog::DoModal;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnBrowse();

  // FileNameChooser.
  std::string ChosenFileName() const override { return chosenFileName; }
  void SetChosenFileName(const std::string& name) override { chosenFileName = name; }
  bool Cancelled() const override { return cancelled != 0; }

  std::string chosenFileName;  // exchanged with edit 1013
  int cancelled = 0;           // 1: last closed with Cancel; 0: with OK

 protected:
  void RunChooser() override { CDialog::DoModal(); }
};

}  // namespace zentrel::ui
