// A General page for tests: lists that remember their lines, a file name dialog with
// a scripted answer, a progress view that counts, an image buffer slot and a record
// of the messages posted to the main window. Also a message box handler that records
// every box and answers from a script.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "records/page_context.h"
#include "platform/win32api/message_box.h"

namespace zentrel::fakes {

class FakeLineList : public LineList {
 public:
  int GetCount() const override { return static_cast<int>(lines.size()); }
  int AddLine(const std::string& text) override;
  int InsertLine(int index, const std::string& text) override;
  void SetCurSel(int index) override { selection = index; }
  int GetTopIndex() const override { return topIndex; }
  void ResetContent() override;

  std::vector<std::string> lines;
  int selection = -1;
  int topIndex = 0;
};

class FakeFileNameChooser : public FileNameChooser {
 public:
  void DoModal() override { ++timesShown; }
  std::string ChosenFileName() const override { return chosenFileName; }
  void SetChosenFileName(const std::string& name) override { chosenFileName = name; }
  bool Cancelled() const override { return cancelled; }

  std::string chosenFileName;
  bool cancelled = false;
  int timesShown = 0;
};

class FakeProgressView : public ProgressView {
 public:
  void Show(bool visible) override { shown = visible; }
  void SetPos(int position) override { this->position = position; }
  void StepIt() override { position += 10; }
  void Repaint() override { ++repaints; }

  bool shown = false;
  int position = 0;
  int repaints = 0;
};

struct PostedMessage {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  bool operator==(const PostedMessage&) const = default;
};

class FakePageContext : public GeneralPageContext {
 public:
  // The page's image buffer is released like the real page's, on destruction, when a
  // release function is given.
  using BufferRelease = void (*)(ImageBufferSlot&);
  explicit FakePageContext(BufferRelease release = nullptr) : release_(release) {}
  ~FakePageContext() override;

  platform::WindowHandle Owner() const override { return owner; }
  LineList& StatusList() override { return statusList; }
  LineList& RomInfoList() override { return romInfoList; }
  LineList& NewBiosList() override { return newBiosList; }
  FileNameChooser& FileNameDialog() override { return fileNameDialog; }
  ProgressView& Progress() override { return progress; }
  ImageBufferSlot& ImageBuffer() override { return imageBuffer; }
  void PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    posted.push_back({message, wParam, lParam});
  }
  bool PumpOneMessage(bool) override { return false; }

  platform::WindowHandle owner = &ownerToken_;
  FakeLineList statusList;
  FakeLineList romInfoList;
  FakeLineList newBiosList;
  FakeFileNameChooser fileNameDialog;
  FakeProgressView progress;
  ImageBufferSlot imageBuffer;
  std::vector<PostedMessage> posted;

 private:
  int ownerToken_ = 0;
  BufferRelease release_;
};

struct RecordedBox {
  platform::WindowHandle owner;
  std::string text;
  std::string caption;
  unsigned style;
};

// Installs itself as the message box handler for its lifetime. Answers come from the
// script in order; without one a box takes its safe answer.
class RecordingMessageBoxes : public platform::MessageBoxHandler {
 public:
  RecordingMessageBoxes();
  ~RecordingMessageBoxes() override;
  RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
  RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

  int ShowMessageBox(platform::WindowHandle owner, std::string_view text, std::string_view caption,
                     unsigned style) override;

  std::vector<RecordedBox> boxes;
  std::deque<int> answers;

 private:
  platform::MessageBoxHandler* previous_;
};

}  // namespace zentrel::fakes
