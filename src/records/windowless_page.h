// A General page without a window, as a silent run, the flash service's merge check and
// the benchmarks have it: lists that keep nothing, no file dialog (loads read the
// program file), no progress, and the page's image buffer.
#pragma once

#include <cstdint>
#include <string>

#include "records/page_context.h"

namespace zentrel {

class WindowlessPage : public GeneralPageContext {
 public:
  WindowlessPage() = default;
  WindowlessPage(uint8_t* start, uint32_t capacity) : buffer{start, capacity} {}
  platform::WindowHandle Owner() const override { return nullptr; }
  LineList& StatusList() override { return lines_; }
  LineList& RomInfoList() override { return lines_; }
  LineList& NewBiosList() override { return lines_; }
  FileNameChooser& FileNameDialog() override { return chooser_; }
  ProgressView& Progress() override { return progress_; }
  ImageBufferSlot& ImageBuffer() override { return buffer; }
  void PostToMainWindow(uint32_t, uintptr_t, intptr_t) override {}
  bool PumpOneMessage(bool) override { return false; }

  ImageBufferSlot buffer;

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
};

}  // namespace zentrel
