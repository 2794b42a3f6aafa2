// What the General page lends to the operations behind its buttons (loading,
// verification, the information lists, the ROM backup, the flash sequence). The
// operations live in the core layers; the page, in the UI layer, implements these
// interfaces with its controls and dialogs. A page without a window (a silent run)
// implements them with lists that show nothing and no owner window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32api/message_box.h"

namespace zentrel {

// A list box of text lines, with the list-box operations the core uses.
class LineList {
 public:
  virtual ~LineList() = default;
  virtual int GetCount() const = 0;
  virtual int AddLine(const std::string& text) = 0;                // at the end, or sorted place
  virtual int InsertLine(int index, const std::string& text) = 0;  // -1: at the end; never sorted
  virtual void SetCurSel(int index) = 0;
  virtual int GetTopIndex() const = 0;
  virtual void ResetContent() = 0;
};

// The status-line idioms: append a line at the end and select it; insert a line at the
// first visible line without changing the selection.
void AppendAndSelect(LineList& list, const std::string& text);
void InsertAtTop(LineList& list, const std::string& text);

// The file name dialog shared by loading and the ROM backup.
class FileNameChooser {
 public:
  virtual ~FileNameChooser() = default;
  virtual void DoModal() = 0;
  virtual std::string ChosenFileName() const = 0;
  virtual void SetChosenFileName(const std::string& name) = 0;
  virtual bool Cancelled() const = 0;
};

// The progress dialog of the flash sequence.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual void Show(bool visible) = 0;
  virtual void SetPos(int position) = 0;
  virtual void StepIt() = 0;
  virtual void Repaint() = 0;
};

// The image buffer the General page owns: allocated once, reused by every load.
struct ImageBufferSlot {
  uint8_t* start = nullptr;
  uint32_t capacity = 0;
};

class GeneralPageContext {
 public:
  virtual ~GeneralPageContext() = default;
  virtual platform::WindowHandle Owner() const = 0;  // null when the page has no window
  virtual LineList& StatusList() = 0;
  virtual LineList& RomInfoList() = 0;
  virtual LineList& NewBiosList() = 0;
  virtual FileNameChooser& FileNameDialog() = 0;
  virtual ProgressView& Progress() = 0;
  virtual ImageBufferSlot& ImageBuffer() = 0;
  // Posts a message to the application's main window (none: dropped).
  virtual void PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Removes, translates and dispatches one waiting message of the interface thread
  // (only those of the main window when mainWindowOnly); false when none was waiting.
  virtual bool PumpOneMessage(bool mainWindowOnly) = 0;
  // The framework's data exchange from the controls into the page, and a repaint.
  virtual void UpdateData() {}
  virtual void RepaintPage() {}
  // Whether the main window's Exit and its close control may be used: off while the
  // ROM is written, so that they show what they will not do.
  virtual void AllowClosing(bool) {}
};

// Window messages the core posts.
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t kImageLoadedMessage = WM_USER + 101;  // 0x465

}  // namespace zentrel
