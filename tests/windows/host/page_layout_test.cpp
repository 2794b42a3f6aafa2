// The pages as the system lays them out: every box's label fits inside the box in the
// font it is drawn with, no control lies on the lines or the caption of the group frame
// around it, and the name dialog's lines fit their width.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/framework/property_sheet.h"
#include "ui/pages/file_name_dialog.h"
#include "ui/pages/main_window.h"
#include "win32_host_fixture.h"
#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32test {
namespace {

using win32::HWND;

HWND H(void* hwnd) { return static_cast<HWND>(hwnd); }

RECT PlaceInParent(HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

struct Measured {
  SIZE text{};       // the label in one line
  int charHeight = 0;
  int digitWidth = 0;  // of "0", which the button keeps between the mark and the label
};

Measured MeasureLabel(HWND control, const std::string& text) {
  Measured m;
  HDC dc = ::GetDC(control);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(control, WM_GETFONT, 0, 0)));
  ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &m.text);
  TEXTMETRICA metrics{};
  ::GetTextMetricsA(dc, &metrics);
  m.charHeight = metrics.tmHeight;
  INT digit = 0;
  ::GetCharWidth32A(dc, '0', '0', &digit);
  m.digitWidth = digit;
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return m;
}

bool IsLabelledBox(ControlKind kind) {
  return kind == ControlKind::CheckBox || kind == ControlKind::AutoCheckBox || kind == ControlKind::RadioButton ||
         kind == ControlKind::AutoRadioButton;
}

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Where the box's label shows: every pixel right of the mark that is not the box's
// background, row by row.
std::vector<bool> LabelPixels(HWND box) {
  ::RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT client{};
  ::GetClientRect(box, &client);
  HDC dc = ::GetDC(box);
  const int from = ::GetSystemMetrics(SM_CXMENUCHECK) + 2;
  const COLORREF background = ::GetPixel(dc, client.right - 1, 0);
  std::vector<bool> pixels;
  for (int y = 0; y < client.bottom; ++y)
    for (int x = from; x < client.right; ++x) pixels.push_back(::GetPixel(dc, x, y) != background);
  ::ReleaseDC(box, dc);
  return pixels;
}

// A disabled box's label covers what it covers enabled, to the last glyph: only its
// colour tells the two apart.
void ExpectDisabledLabelsWhole(const CWnd& page) {
  for (const CWnd* control : page.Controls()) {
    const ControlState* state = control->State();
    if (!state || !IsLabelledBox(state->kind) || !(state->style & style::kVisible)) continue;
    HWND box = H(control->NativeHandle());
    if (::IsWindowEnabled(box)) continue;
    SCOPED_TRACE("\"" + state->text + "\" disabled");
    const std::vector<bool> disabled = LabelPixels(box);
    ::EnableWindow(box, TRUE);
    const std::vector<bool> enabled = LabelPixels(box);
    ::EnableWindow(box, FALSE);
    EXPECT_EQ(LabelPixels(box), disabled);
    EXPECT_TRUE(disabled == enabled) << "the disabled label is not drawn where the enabled one is";
  }
}

// Each labelled box shows its whole label: the mark, the gap the button keeps after it
// and the label's extent fit inside its client area, in its height too.
void ExpectLabelsFit(const CWnd& page) {
  for (const CWnd* control : page.Controls()) {
    const ControlState* state = control->State();
    if (!state || !IsLabelledBox(state->kind) || !(state->style & style::kVisible)) continue;
    HWND box = H(control->NativeHandle());
    SCOPED_TRACE("\"" + state->text + "\"");
    const Measured m = MeasureLabel(box, state->text);
    RECT client{};
    ::GetClientRect(box, &client);
    const int mark = ::GetSystemMetrics(SM_CXMENUCHECK);
    EXPECT_LE(mark + m.digitWidth / 2 + m.text.cx, client.right)
        << "label " << m.text.cx << " px wide, box " << client.right << " px";
    EXPECT_GE(client.bottom, m.charHeight) << "the label is cut in its height";
  }
}

// No control lies across a group frame's lines or on its caption: one that lies in a
// frame stays inside it, below the caption.
void ExpectClearOfGroupFrames(const CWnd& page) {
  for (const CWnd* group : page.Controls()) {
    if (!group->State() || group->State()->kind != ControlKind::GroupBox) continue;
    HWND frameHwnd = H(group->NativeHandle());
    const RECT frame = PlaceInParent(frameHwnd);
    const Measured caption = MeasureLabel(frameHwnd, group->State()->text);
    // The lines are drawn on the frame's outermost two pixels; the caption fills the
    // band of one line of text at its top.
    const RECT inside{frame.left + 2, frame.top + caption.charHeight, frame.right - 2, frame.bottom - 2};
    for (const CWnd* control : page.Controls()) {
      if (control == group || !control->State() || !(control->State()->style & style::kVisible)) continue;
      if (control->State()->kind == ControlKind::GroupBox) continue;
      const RECT place = PlaceInParent(H(control->NativeHandle()));
      if (!Overlap(place, frame)) continue;
      SCOPED_TRACE("\"" + control->State()->text + "\" at " + Describe(place) + " in frame \"" +
                   group->State()->text + "\" " + Describe(frame));
      EXPECT_GE(place.left, inside.left);
      EXPECT_GE(place.top, inside.top) << "on the frame's caption";
      EXPECT_LE(place.right, inside.right);
      EXPECT_LE(place.bottom, inside.bottom) << "on the frame's bottom line";
    }
  }
}

class PageLayoutTest : public ProgramTest {};

TEST_F(PageLayoutTest, EveryPagesBoxesShowTheirLabelsInsideTheirFrames) {
  CZentrelDlg window;
  WindowScript script;
  int pagesSeen = 0;
  script.WhenShown(main_window::kTemplateId, [&](CWnd&) {
    Pump();
    CPropertySheet& sheet = window.propertySheet;
    for (int index = 0; index < sheet.GetPageCount(); ++index) {
      sheet.SetActivePage(index);
      Pump();
      CPropertyPage& page = *sheet.GetPage(index);
      SCOPED_TRACE("page " + page.GetWindowText());
      ASSERT_NE(page.NativeHandle(), nullptr);
      ExpectLabelsFit(page);
      ExpectClearOfGroupFrames(page);
      ExpectDisabledLabelsWhole(page);
      ++pagesSeen;
    }
    ExpectLabelsFit(window);
    window.EndDialog(IDCANCEL);
  });
  SetMainWnd(&window);
  window.DoModal();
  EXPECT_EQ(pagesSeen, 4);
}

// The name dialog's prompt and its hint each fit their line.
TEST_F(PageLayoutTest, TheNameDialogsLinesFitTheirWidth) {
  CFileNameDlg dialog;
  WindowScript script;
  bool seen = false;
  script.WhenShown(file_name_dialog::kTemplateId, [&](CWnd& shown) {
    seen = true;
    Pump();
    for (int id : {file_name_dialog::kPromptId, file_name_dialog::kHintId}) {
      HWND line = H(ControlHandle(shown, id));
      ASSERT_NE(line, nullptr) << id;
      const std::string text = TextOf(line);
      SCOPED_TRACE("\"" + text + "\"");
      EXPECT_FALSE(text.empty());
      const Measured m = MeasureLabel(line, text);
      RECT client{};
      ::GetClientRect(line, &client);
      EXPECT_LE(m.text.cx, client.right);
      EXPECT_GE(client.bottom, m.charHeight);
    }
    ClickButton(ControlHandle(shown, IDCANCEL));
  });
  dialog.DoModal();
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace zentrel::ui::win32test
