// The General page the service's merge runs against: the image buffer the check holds,
// and lists, dialogs and windows that show nothing (the service has no window).
#pragma once

#include <string>

#include "records/page_context.h"

namespace zentrel::flashd {

class PagelessPage : public GeneralPageContext {
 public:
  PagelessPage(uint8_t* buffer, uint32_t capacity) : slot_{buffer, capacity} {}
  platform::WindowHandle Owner() const override { return nullptr; }
  LineList& StatusList() override { return lines_; }
  LineList& RomInfoList() override { return lines_; }
  LineList& NewBiosList() override { return lines_; }
  FileNameChooser& FileNameDialog() override { return chooser_; }
  ProgressView& Progress() override { return progress_; }
  ImageBufferSlot& ImageBuffer() override { return slot_; }
  void PostToMainWindow(uint32_t, uintptr_t, intptr_t) override {}
  bool PumpOneMessage(bool) override { return false; }

 private:
  class NoLines : public LineList {
   public:
    int GetCount() const override { return 0; }
    int AddLine(const std::string&) override { return 0; }
    int InsertLine(int, const std::string&) override { return 0; }
    void SetCurSel(int) override {}
    int GetTopIndex() const override { return 0; }
    void ResetContent() override {}
  };
  class NoChooser : public FileNameChooser {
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
  NoLines lines_;
  NoChooser chooser_;
  NoProgress progress_;
  ImageBufferSlot slot_;
};

}  // namespace zentrel::flashd
