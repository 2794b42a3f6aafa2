// The in-process host for tests of pages, dialogs and whole sequences: boxes and
// file dialogs answer from a script, scripted clicks and keys happen when a window
// is shown, and everything shown is recorded. Constructing one installs it (and
// resets the framework's state); destroying it restores the headless host.
//
//   ui::TestHost host;
//   host.AnswerNextBox(IDCANCEL);
//   host.ClickWhenShown(135, 1015);      // Browse when the file name dialog shows
//   host.AnswerFileDialog("/tmp/a.bin");
//   ...
//   EXPECT_EQ(host.Boxes().at(0).caption, "Zentrel Warning");
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/framework/framework.h"

namespace zentrel::ui {

// A context that records what is drawn on it.
class RecordingDC : public CDC {
 public:
  struct Fill {
    Rect rect;
    COLORREF color;
  };
  struct Text {
    std::string text;
    Rect rect;
    UINT format;
    COLORREF textColor;
    COLORREF bkColor;
    int bkMode;
  };
  struct Blit {
    int x, y, width, height, srcX, srcY;
    const DibImage* image;
  };
  std::vector<Fill> fills;
  std::vector<Text> texts;
  std::vector<Blit> blits;
  int charWidth = 6;

  void FillSolidRect(const Rect& rect, COLORREF color) override;
  int DrawText(std::string_view text, Rect* rect, UINT format) override;
  Size GetTextExtent(std::string_view text) override;
  bool BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, uint32_t rop) override;
};

class TestHost : public Host {
 public:
  struct Box {
    std::string caption;
    std::string text;
    unsigned style = 0;
    const CWnd* owner = nullptr;
    uint32_t ownerTemplate = 0;  // template of the owner window, 0 for none
    int answer = 0;
    bool scripted = false;       // answered from the script (else the safe answer)
  };
  struct WindowRecord {
    uint32_t templateId = 0;
    std::string caption;
    WindowKind kind = WindowKind::None;
    bool modal = false;
  };
  struct LineRecord {
    uint32_t templateId = 0;  // of the list's dialog
    int controlId = 0;
    std::string text;
    int index = 0;
  };
  struct TrayRecord {
    uint32_t action = 0;
    NotifyIconData data;
  };

  TestHost();
  ~TestHost() override;

  // --- Script --------------------------------------------------------------------
  // Answers of the next boxes, in order; a box without one takes its safe answer.
  void AnswerNextBox(int answer);
  // The next file-open dialogs: a chosen path, or cancelled. Without one: cancelled.
  void AnswerFileDialog(std::string path);
  void CancelFileDialog();
  // At the next showing of a window (or page) of the template: post a click on the
  // control, type keys into it, set its text, or close the window. Actions of one
  // showing are posted in the order they were scripted.
  void ClickWhenShown(uint32_t templateId, int controlId);
  void TypeWhenShown(uint32_t templateId, int controlId, std::string text);
  void SetTextWhenShown(uint32_t templateId, int controlId, std::string text);
  void CloseWhenShown(uint32_t templateId);
  // Runs `action` with the window once the interface thread is idle after its showing.
  void WhenShown(uint32_t templateId, std::function<void(CWnd&)> action);

  // Idle waits jump the framework's clock to the next timer at once (a 2 s timer
  // fires without a 2 s wait). Off by default.
  void UseVirtualTime();
  std::chrono::milliseconds VirtualTimeElapsed() const;
  // A modal loop idle this long with nothing scheduled counts as stuck: the test
  // fails and the innermost modal dialog is ended with IDCANCEL.
  void SetIdleLimit(std::chrono::milliseconds limit) { idleLimit_ = limit; }

  void SetSysColor(int index, COLORREF color);
  void SetCharWidth(int pixels) { charWidth_ = pixels; }

  // --- Records -------------------------------------------------------------------
  const std::vector<Box>& Boxes() const { return boxes_; }
  const std::vector<WindowRecord>& Created() const { return created_; }
  // Template ids of the windows and pages shown, in order of showing.
  const std::vector<uint32_t>& ShownTemplates() const { return shown_; }
  bool WasShown(uint32_t templateId) const;
  bool WasCreated(uint32_t templateId) const;
  // The live window made from the template (the latest), null when none.
  CWnd* FindWindow(uint32_t templateId) const;
  // Every line inserted into list `controlId` (of any window, or of the template).
  std::vector<std::string> LinesAdded(int controlId, uint32_t templateId = 0) const;
  const std::vector<LineRecord>& Lines() const { return lines_; }
  // The lines a live list holds now.
  std::vector<std::string> ListContents(uint32_t templateId, int controlId) const;
  const std::vector<FileDialogRequest>& FileDialogs() const { return fileDialogs_; }
  const std::vector<unsigned>& Beeps() const { return beeps_; }
  const std::vector<TrayRecord>& TrayRequests() const { return tray_; }
  // Progress positions set on bar `controlId`, in order.
  std::vector<int> ProgressPositions(int controlId) const;
  int StuckCount() const { return stuck_; }
  int ModalDepth() const { return static_cast<int>(modal_.size()); }

  // Draws item `index` of a live list box through its DrawItem.
  RecordingDC PaintItem(CWnd& list, int index, UINT state, const Rect& rect);

  // --- Host ----------------------------------------------------------------------
  void CreateWindowFor(CWnd& window) override;
  void DestroyWindowFor(CWnd& window) override;
  void WindowChanged(CWnd& window, WindowChange change) override;
  void ControlChanged(CWnd& control, ControlChange change, int index) override;
  void ModalLoopStarting(CWnd& dialog) override;
  void ModalLoopEnded(CWnd& dialog) override;
  void WaitForEvents(std::optional<std::chrono::steady_clock::time_point> deadline) override;
  int MessageBox(CWnd* owner, std::string_view text, std::string_view caption, unsigned style) override;
  bool FileOpenDialog(CWnd* owner, const FileDialogRequest& request, std::string* path) override;
  std::unique_ptr<CDC> CreateClientDC(CWnd& window) override;
  COLORREF SysColor(int index) override;
  void MessageBeep(unsigned type) override;
  bool NotifyIcon(uint32_t action, const NotifyIconData& data) override;

 private:
  struct Scripted {
    enum class What { Click, Type, SetText, Close, Call } what;
    uint32_t templateId;
    int controlId;
    std::string text;
    std::function<void(CWnd&)> action;
  };
  void RunScriptFor(CWnd& window);

  std::deque<int> boxAnswers_;
  std::deque<std::optional<std::string>> fileAnswers_;
  std::vector<Scripted> script_;
  std::deque<std::string> postedTexts_;  // WM_SETTEXT payloads live until the host goes
  std::vector<std::pair<CWnd*, std::function<void(CWnd&)>>> idleActions_;
  std::vector<Box> boxes_;
  std::vector<WindowRecord> created_;
  std::vector<uint32_t> shown_;
  std::vector<CWnd*> live_;
  std::vector<LineRecord> lines_;
  std::vector<std::pair<int, int>> progress_;
  std::vector<FileDialogRequest> fileDialogs_;
  std::vector<unsigned> beeps_;
  std::vector<TrayRecord> tray_;
  std::vector<CWnd*> modal_;
  std::vector<std::pair<int, COLORREF>> colours_;
  int charWidth_ = 6;
  int stuck_ = 0;
  // A hang guard, not a measure: a worker that flashes through real files on a loaded
  // machine may post nothing for several seconds while it is still busy.
  std::chrono::milliseconds idleLimit_{60000};
  bool virtualTime_ = false;
  std::chrono::steady_clock::time_point virtualBase_;
  std::atomic<int64_t> virtualOffsetNs_{0};
  Host* previous_ = nullptr;
};

}  // namespace zentrel::ui
