/*
 * Keeps list lines in a plain vector and hands back the index where each new line landed. The page
 * context passes its image slot to the release function, if one was given, when it is destroyed.
 * The box recorder swaps itself in as handler and restores the previous one, so nested recorders
 * must end in reverse order.
 */
#include "support/fake_page_context.h"

namespace zentrel::fakes {

int FakeLineList::AddLine(const std::string& text) {
  lines.push_back(text);
  return static_cast<int>(lines.size()) - 1;
}

int FakeLineList::InsertLine(int index, const std::string& text) {
  // An index out of range appends: with three lines, -1 or 7 becomes 3.
  if (index < 0 || index > static_cast<int>(lines.size())) index = static_cast<int>(lines.size());
  lines.insert(lines.begin() + index, text);
  return index;
}

void FakeLineList::ResetContent() {
  lines.clear();
  selection = -1;
  topIndex = 0;
}

FakePageContext::~FakePageContext() {
  if (release_) release_(imageBuffer);
}

RecordingMessageBoxes::RecordingMessageBoxes() : previous_(platform::SetMessageBoxHandler(this)) {}

RecordingMessageBoxes::~RecordingMessageBoxes() { platform::SetMessageBoxHandler(previous_); }

int RecordingMessageBoxes::ShowMessageBox(platform::WindowHandle owner, std::string_view text,
                                          std::string_view caption, unsigned style) {
  boxes.push_back({owner, std::string(text), std::string(caption), style});
  if (answers.empty()) return platform::SafeAnswer(style);
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

}  // namespace zentrel::fakes
