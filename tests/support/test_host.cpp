/*
 * Takes the place of the user interface's host so that dialogs run without a screen: it records
 * what is created, shown, drawn and asked, and plays user actions prepared by the test. Scripted
 * steps wait under a template id until a window with that id is shown; message boxes and file
 * dialogs take answers from queues. WaitForEvents keeps things moving when the program has nothing
 * to do: it runs postponed actions, advances virtual time or waits for a post. The host is
 * installed globally from constructor to destructor.
 */
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zentrel::ui {

void RecordingDC::FillSolidRect(const Rect& rect, COLORREF color) {
  CDC::FillSolidRect(rect, color);
  fills.push_back(Fill{rect, color});
}

// Nothing is rendered here; the text is kept with the colours and mode in force at the call. The
// result is the height of rect, or 0 without one.
int RecordingDC::DrawText(std::string_view text, Rect* rect, UINT format) {
  texts.push_back(Text{std::string(text), rect ? *rect : Rect{}, format, GetTextColor(), GetBkColor(), GetBkMode()});
  return rect ? rect->Height() : 0;
}

// Gives each byte of text the same width, so layouts don't depend on fonts: four characters at a
// charWidth of 7 measure 28 by 13.
Size RecordingDC::GetTextExtent(std::string_view text) {
  return Size{static_cast<int>(text.size()) * charWidth, 13};
}

// A blit without a source image is recorded too, with a null image, and reported as failed.
bool RecordingDC::BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, uint32_t) {
  const DibImage* image = source && source->SelectedBitmap() ? source->SelectedBitmap()->Image() : nullptr;
  blits.push_back(Blit{x, y, width, height, srcX, srcY, image});
  return image != nullptr;
}

TestHost::TestHost() {
  ResetFrameworkForTesting();
  // The destructor puts this host back, so nested hosts must end in reverse order.
  previous_ = SetHost(this);
}

TestHost::~TestHost() {
  SetHost(previous_);
  ResetFrameworkForTesting();
}

// --- Script ------------------------------------------------------------------------

void TestHost::AnswerNextBox(int answer) { boxAnswers_.push_back(answer); }
void TestHost::AnswerFileDialog(std::string path) { fileAnswers_.emplace_back(std::move(path)); }
// A cancel takes its own place in the queue, so it can stand between two paths.
void TestHost::CancelFileDialog() { fileAnswers_.emplace_back(std::nullopt); }

void TestHost::ClickWhenShown(uint32_t templateId, int controlId) {
  script_.push_back(Scripted{Scripted::What::Click, templateId, controlId, {}, {}});
}
void TestHost::TypeWhenShown(uint32_t templateId, int controlId, std::string text) {
  script_.push_back(Scripted{Scripted::What::Type, templateId, controlId, std::move(text), {}});
}
void TestHost::SetTextWhenShown(uint32_t templateId, int controlId, std::string text) {
  script_.push_back(Scripted{Scripted::What::SetText, templateId, controlId, std::move(text), {}});
}
void TestHost::CloseWhenShown(uint32_t templateId) {
  script_.push_back(Scripted{Scripted::What::Close, templateId, 0, {}, {}});
}
void TestHost::WhenShown(uint32_t templateId, std::function<void(CWnd&)> action) {
  script_.push_back(Scripted{Scripted::What::Call, templateId, 0, {}, std::move(action)});
}

// Takes the steps for this template out of script_ before running the first, so a step runs once
// and may itself add steps or show windows. stable_partition keeps the order in both groups: from
// A1, B1, A2 a window with template A runs A1, A2 and leaves B1.
void TestHost::RunScriptFor(CWnd& window) {
  const uint32_t id = window.TemplateId();
  std::vector<Scripted> now;
  auto split = std::stable_partition(script_.begin(), script_.end(),
                                     [id](const Scripted& s) { return s.templateId != id; });
  now.assign(std::make_move_iterator(split), std::make_move_iterator(script_.end()));
  script_.erase(split, script_.end());
  for (Scripted& s : now) {
    // A controlId of 0 stands for no control, as CloseWhenShown and WhenShown store it.
    CWnd* control = s.controlId ? window.GetDlgItem(s.controlId) : nullptr;
    switch (s.what) {
      case Scripted::What::Click:
        if (control) host_input::Click(*control);
        else ADD_FAILURE() << "no control " << s.controlId << " in template " << id;
        break;
      case Scripted::What::Type:
        if (control) host_input::TypeText(*control, s.text);
        else ADD_FAILURE() << "no control " << s.controlId << " in template " << id;
        break;
      case Scripted::What::SetText:
        if (control) {
          // The message is posted and carries a bare pointer, so the text must live until the
          // queue delivers it. postedTexts_ keeps it, and must not move earlier strings when it
          // grows.
          postedTexts_.push_back(s.text);
          PostMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(postedTexts_.back().c_str()));
        } else {
          ADD_FAILURE() << "no control " << s.controlId << " in template " << id;
        }
        break;
      case Scripted::What::Close: host_input::Close(window); break;
      // Postponed until the program next waits, when the window has finished being shown; the
      // window is kept as a raw pointer.
      case Scripted::What::Call: idleActions_.emplace_back(&window, std::move(s.action)); break;
    }
  }
}

// From here the clock reads a fixed start plus virtualOffsetNs_, which WaitForEvents moves
// forward. The clock function captures this, so it must not be called after the host is gone.
void TestHost::UseVirtualTime() {
  virtualTime_ = true;
  virtualBase_ = std::chrono::steady_clock::now();
  virtualOffsetNs_ = 0;
  SetClockForTesting([this] { return virtualBase_ + std::chrono::nanoseconds(virtualOffsetNs_.load()); });
}

std::chrono::milliseconds TestHost::VirtualTimeElapsed() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(virtualOffsetNs_.load()));
}

void TestHost::SetSysColor(int index, COLORREF color) { colours_.emplace_back(index, color); }

// --- Records -----------------------------------------------------------------------

bool TestHost::WasShown(uint32_t templateId) const {
  return std::find(shown_.begin(), shown_.end(), templateId) != shown_.end();
}

bool TestHost::WasCreated(uint32_t templateId) const {
  return std::any_of(created_.begin(), created_.end(), [&](const WindowRecord& r) { return r.templateId == templateId; });
}

// Searches from the newest window back, so of two live windows with one template the later one is
// found.
CWnd* TestHost::FindWindow(uint32_t templateId) const {
  for (auto it = live_.rbegin(); it != live_.rend(); ++it)
    if ((*it)->TemplateId() == templateId) return *it;
  return nullptr;
}

// A templateId of 0 accepts lines from whatever window. These are the insertions as they happened,
// so a line since removed is still listed, while ListContents shows the present items.
std::vector<std::string> TestHost::LinesAdded(int controlId, uint32_t templateId) const {
  std::vector<std::string> texts;
  for (const LineRecord& line : lines_)
    if (line.controlId == controlId && (templateId == 0 || line.templateId == templateId)) texts.push_back(line.text);
  return texts;
}

std::vector<std::string> TestHost::ListContents(uint32_t templateId, int controlId) const {
  std::vector<std::string> texts;
  CWnd* window = FindWindow(templateId);
  CWnd* control = window ? window->GetDlgItem(controlId) : nullptr;
  if (control && control->State())
    for (const ListItem& item : control->State()->items) texts.push_back(item.text);
  return texts;
}

std::vector<int> TestHost::ProgressPositions(int controlId) const {
  std::vector<int> positions;
  for (const auto& [id, position] : progress_)
    if (id == controlId) positions.push_back(position);
  return positions;
}

RecordingDC TestHost::PaintItem(CWnd& list, int index, UINT state, const Rect& rect) {
  RecordingDC dc;
  dc.charWidth = charWidth_;
  PaintListItem(list, index, state, rect, dc);
  return dc;
}

// --- Host --------------------------------------------------------------------------

void TestHost::CreateWindowFor(CWnd& window) {
  created_.push_back(WindowRecord{window.TemplateId(), window.GetWindowText(), window.Kind(), window.IsModal()});
  live_.push_back(&window);
  // A window created visible runs its script now; one created hidden runs it when WindowChanged
  // reports it shown.
  if (window.IsShown()) {
    shown_.push_back(window.TemplateId());
    RunScriptFor(window);
  }
}

void TestHost::DestroyWindowFor(CWnd& window) {
  live_.erase(std::remove(live_.begin(), live_.end(), &window), live_.end());
  // Waiting actions hold a raw pointer to the window, so they must go along with it.
  idleActions_.erase(std::remove_if(idleActions_.begin(), idleActions_.end(),
                                    [&](const auto& a) { return a.first == &window; }),
                     idleActions_.end());
}

void TestHost::WindowChanged(CWnd& window, WindowChange change) {
  if (change != WindowChange::Shown) return;
  shown_.push_back(window.TemplateId());
  RunScriptFor(window);
}

void TestHost::ControlChanged(CWnd& control, ControlChange change, int index) {
  const ControlState* state = control.State();
  if (!state) return;
  CWnd* parent = control.GetParent();
  // The index is checked because the inserted text is read back from the control's items.
  if (change == ControlChange::ListInserted && index >= 0 && index < static_cast<int>(state->items.size())) {
    lines_.push_back(LineRecord{parent ? parent->TemplateId() : 0, state->id,
                                state->items[static_cast<size_t>(index)].text, index});
  } else if (change == ControlChange::ProgressPosition || change == ControlChange::ProgressStep) {
    progress_.emplace_back(state->id, state->position);
  }
}

void TestHost::ModalLoopStarting(CWnd& dialog) { modal_.push_back(&dialog); }

void TestHost::ModalLoopEnded(CWnd& dialog) { modal_.erase(std::remove(modal_.begin(), modal_.end(), &dialog), modal_.end()); }

void TestHost::WaitForEvents(std::optional<std::chrono::steady_clock::time_point> deadline) {
  // The user acts once the program waits for them.
  if (!idleActions_.empty()) {
    // Moved out first, so that an action may queue others for the next wait. DestroyWindowFor
    // cannot reach this local list, hence the IsLiveWindow test: an earlier action may have closed
    // a later one's window.
    auto actions = std::move(idleActions_);
    idleActions_.clear();
    for (auto& [window, action] : actions)
      if (IsLiveWindow(window)) action(*window);
    return;
  }
  // Jumps straight to the deadline instead of sleeping: one 250 ms ahead adds 250,000,000 ns and
  // returns at once. A deadline already past leaves the time as it is.
  if (virtualTime_ && deadline) {
    const auto now = Now();
    if (*deadline > now)
      virtualOffsetNs_ += std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - now).count();
    return;
  }
  // Wait for a post, the next timer or the idle limit, whichever comes first.
  std::optional<std::chrono::steady_clock::time_point> until = Now() + idleLimit_;
  // A deadline 200 ms away shortens an idle limit of 5000 ms to 200; a later one leaves the limit
  // in force.
  if (!virtualTime_ && deadline && *deadline < *until) until = deadline;
  if (ThisThreadQueue().WaitForPost(until)) return;
  // The deadline itself ended the wait, so the caller has something to do and this is no
  // standstill.
  if (!virtualTime_ && deadline && Now() >= *deadline) return;
  // Neither a post nor a deadline came within the idle limit. Cancelling the newest modal dialog
  // lets a test with a forgotten step fail instead of hanging.
  ++stuck_;
  ADD_FAILURE() << "the interface thread waited " << idleLimit_.count()
                << " ms with nothing to do; ending the innermost modal dialog";
  if (!modal_.empty())
    if (auto* dialog = dynamic_cast<CDialog*>(modal_.back())) dialog->EndDialog(IDCANCEL);
}

int TestHost::MessageBox(CWnd* owner, std::string_view text, std::string_view caption, unsigned style) {
  Box box;
  box.caption = std::string(caption);
  box.text = std::string(text);
  box.style = style;
  box.owner = owner;
  box.ownerTemplate = owner ? owner->TemplateId() : 0;
  // Prepared answers are used in the order given. Without one SafeAnswer chooses from the style,
  // and scripted tells the cases apart afterwards.
  if (!boxAnswers_.empty()) {
    box.answer = boxAnswers_.front();
    boxAnswers_.pop_front();
    box.scripted = true;
  } else {
    box.answer = platform::SafeAnswer(style);
  }
  boxes_.push_back(box);
  return box.answer;
}

bool TestHost::FileOpenDialog(CWnd*, const FileDialogRequest& request, std::string* path) {
  fileDialogs_.push_back(request);
  // No prepared answer counts as a cancel; the request is recorded either way, and *path is left
  // untouched on false.
  if (fileAnswers_.empty()) return false;
  std::optional<std::string> answer = fileAnswers_.front();
  fileAnswers_.pop_front();
  if (!answer) return false;
  *path = *answer;
  return true;
}

std::unique_ptr<CDC> TestHost::CreateClientDC(CWnd&) {
  auto dc = std::make_unique<RecordingDC>();
  // The same width as in PaintItem, so text measured through a client DC agrees with text painted
  // in a list.
  dc->charWidth = charWidth_;
  return dc;
}

COLORREF TestHost::SysColor(int index) {
  // Searched from the end, so the latest SetSysColor for an index wins; an index not set falls
  // through to the base host.
  for (auto it = colours_.rbegin(); it != colours_.rend(); ++it)
    if (it->first == index) return it->second;
  return Host::SysColor(index);
}

void TestHost::MessageBeep(unsigned type) { beeps_.push_back(type); }

bool TestHost::NotifyIcon(uint32_t action, const NotifyIconData& data) {
  tray_.push_back(TrayRecord{action, data});
  return true;
}

}  // namespace zentrel::ui
