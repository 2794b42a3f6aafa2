// A General page without a window, as a silent run has it: lists that keep nothing, no
// file dialog (loads read the program file), no progress, and the page's image buffer.
#pragma once

#include <string>

#include "records/page_context.h"

namespace zentrel::bench {

class DiscardingList : public LineList {
 public:
  int GetCount() const override { return 0; }
  int AddLine(const std::string&) override { return 0; }
  int InsertLine(int, const std::string&) override { return 0; }
  void SetCurSel(int) override {}
  int GetTopIndex() const override { return 0; }
  void ResetContent() override {}
};

class NoFileDialog : public FileNameChooser {
 public:
  void DoModal() override {}
  std::string ChosenFileName() const override { return {}; }
  void SetChosenFileName(const std::string&) override {}
  bool Cancelled() const override { return true; }
};

class NoProgress : public ProgressView {
 public:
  void Show(bool) override {}
  void SetPos(int) override {}
  void StepIt() override {}
  void Repaint() override {}
};

class WindowlessPage : public GeneralPageContext {
 public:
  platform::WindowHandle Owner() const override { return nullptr; }
  LineList& StatusList() override { return list_; }
  LineList& RomInfoList() override { return list_; }
  LineList& NewBiosList() override { return list_; }
  FileNameChooser& FileNameDialog() override { return dialog_; }
  ProgressView& Progress() override { return progress_; }
  ImageBufferSlot& ImageBuffer() override { return buffer; }
  void PostToMainWindow(uint32_t, uintptr_t, intptr_t) override {}
  bool PumpOneMessage(bool) override { return false; }

  ImageBufferSlot buffer;

 private:
  DiscardingList list_;
  NoFileDialog dialog_;
  NoProgress progress_;
};

}  // namespace zentrel::bench
