// The main window through the real Win32 host on a real display: each template is a
// real dialog whose controls have the template's ids, texts and places, a click on a
// real button reaches the page, a click on a tab switches the page, the owner-drawn
// lists draw their lines, and the system menu's entry reaches the window.
#include <gtest/gtest.h>

#include <algorithm>

#include "records/string_table.h"
#include "ui/framework/property_sheet.h"
#include "ui/pages/about_box.h"
#include "ui/pages/general_page.h"
#include "ui/pages/main_window.h"
#include "win32_host_fixture.h"
#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32test {
namespace {

using win32::HWND;

HWND H(void* hwnd) { return static_cast<HWND>(hwnd); }

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  ::GetClassNameA(hwnd, name, sizeof name);
  return name;
}

const char* SystemClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::StaticText:
    case ControlKind::Icon:
    case ControlKind::StaticFrame: return "Static";
    case ControlKind::Edit: return "Edit";
    case ControlKind::ListBox: return "ListBox";
    case ControlKind::ProgressBar: return "msctls_progress32";
    default: return "Button";
  }
}

// The control's rectangle in its dialog's client area.
RECT PlaceInDialog(HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Every control of the window is a system control of the template's kind, id and
// text, at the template's dialog units as the dialog manager maps them; and the
// framework's pixels are the same.
void ExpectBuiltFromTemplate(const CWnd& window) {
  const DialogTemplate* source = window.Template();
  ASSERT_NE(source, nullptr);
  SCOPED_TRACE("template " + std::to_string(source->id));
  HWND dialog = H(HandleOf(window));
  ASSERT_TRUE(::IsWindow(dialog));
  ASSERT_EQ(window.Controls().size(), source->controls.size());
  for (size_t i = 0; i < source->controls.size(); ++i) {
    const ControlTemplate& expected = source->controls[i];
    const CWnd& control = *window.Controls()[i];
    SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(expected.id) + " \"" + expected.text + "\"");
    HWND hwnd = H(control.NativeHandle());
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ(::GetParent(hwnd), dialog);
    EXPECT_EQ(::GetDlgCtrlID(hwnd), expected.id);
    EXPECT_EQ(ClassOf(hwnd), SystemClassOf(expected.kind));
    if (expected.kind != ControlKind::Icon && expected.kind != ControlKind::ListBox &&
        expected.kind != ControlKind::ProgressBar && expected.kind != ControlKind::Edit)
      EXPECT_EQ(TextOf(hwnd), control.State()->text);
    EXPECT_EQ((::GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0, (control.State()->style & style::kVisible) != 0);
    // The dialog manager maps a control's position and its size each on its own.
    RECT place{expected.rect.left, expected.rect.top, expected.rect.Width(), expected.rect.Height()};
    ASSERT_TRUE(::MapDialogRect(dialog, &place));
    const RECT actual = PlaceInDialog(hwnd);
    EXPECT_EQ(actual.left, place.left);
    EXPECT_EQ(actual.top, place.top);
    // The framework's pixels are the dialog manager's (its edges rounded each on its
    // own, so they may lie one pixel apart from the control's).
    const Rect framework = control.WindowRect();
    EXPECT_EQ(framework.left, place.left);
    EXPECT_EQ(framework.top, place.top);
    // An icon static takes its icon's size.
    if (expected.kind == ControlKind::Icon) continue;
    const bool labelled = expected.kind == ControlKind::CheckBox || expected.kind == ControlKind::AutoCheckBox ||
                          expected.kind == ControlKind::RadioButton || expected.kind == ControlKind::AutoRadioButton;
    // A box whose template row ends on its group frame's line ends just inside it
    // (page_layout_test shows where).
    if (labelled) {
      EXPECT_LE(actual.bottom - actual.top, place.bottom);
      EXPECT_GE(actual.bottom - actual.top, place.bottom - 2);
    } else {
      EXPECT_EQ(actual.bottom - actual.top, place.bottom);
      EXPECT_NEAR(framework.bottom, actual.bottom, 1);
    }
    if (!labelled) {
      EXPECT_EQ(actual.right - actual.left, place.right);
      EXPECT_NEAR(framework.right, actual.right, 1);
      continue;
    }
    // A box reaches as far as its label needs, never less than the template's width
    // and never past its dialog.
    RECT client;
    ::GetClientRect(dialog, &client);
    EXPECT_GE(actual.right - actual.left, place.right);
    EXPECT_LE(actual.right, std::max<LONG>(client.right, place.left + place.right));
    HDC dc = ::GetDC(hwnd);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(hwnd, WM_GETFONT, 0, 0)));
    SIZE extent{};
    const std::string text = TextOf(hwnd);
    ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(hwnd, dc);
    if (place.left + extent.cx + ::GetSystemMetrics(SM_CXMENUCHECK) < client.right)
      EXPECT_GE(actual.right - actual.left, extent.cx + ::GetSystemMetrics(SM_CXMENUCHECK)) << "the label is cut";
  }
}

// A click on the tab as the mouse makes it.
void ClickTab(HWND tab, int index) {
  RECT item{};
  ASSERT_TRUE(::SendMessageA(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  ::SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageA(tab, WM_LBUTTONUP, 0, at);
}

class MainWindowTest : public ProgramTest {};

TEST_F(MainWindowTest, TheWindowAndItsPagesAreTheTemplatesDialogs) {
  CZentrelDlg window;
  WindowScript script;
  bool seen = false;
  script.WhenShown(main_window::kTemplateId, [&](CWnd&) {
    seen = true;
    Pump();
    HWND main = H(HandleOf(window));
    EXPECT_EQ(TextOf(main), window.GetWindowText());
    // The client area is the template's size in the window's dialog units.
    RECT client{};
    ::GetClientRect(main, &client);
    RECT size{0, 0, window.Template()->size.cx, window.Template()->size.cy};
    ::MapDialogRect(main, &size);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    ExpectBuiltFromTemplate(window);
    for (int tab = 0; tab < window.propertySheet.GetPageCount(); ++tab) {
      ClickTab(H(HandleOf(window.propertySheet)), tab);
      Pump();
      ExpectBuiltFromTemplate(*window.propertySheet.GetPage(tab));
    }
    ClickButton(ControlHandle(window, main_window::kExitId));
  });
  SetMainWnd(&window);
  EXPECT_EQ(window.DoModal(), IDCANCEL);
  EXPECT_TRUE(seen);
}

TEST_F(MainWindowTest, ATabClickedShowsItsPageAndHidesTheOneBefore) {
  CZentrelDlg window;
  WindowScript script;
  script.WhenShown(main_window::kTemplateId, [&](CWnd&) {
    Pump();
    CPropertySheet& sheet = window.propertySheet;
    HWND tab = H(HandleOf(sheet));
    ASSERT_TRUE(::IsWindow(tab));
    EXPECT_EQ(ClassOf(tab), WC_TABCONTROLA);
    ASSERT_EQ(::SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), sheet.GetPageCount());
    // The tab area the pages lie in, in the main window's client coordinates.
    RECT area = PlaceInDialog(tab);
    ::SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    for (int index : {2, 1, 3, 0}) {
      SCOPED_TRACE("tab " + std::to_string(index));
      const int before = sheet.GetActiveIndex();
      ClickTab(tab, index);
      Pump();
      EXPECT_EQ(sheet.GetActiveIndex(), index);
      EXPECT_EQ(::SendMessageA(tab, TCM_GETCURSEL, 0, 0), index);
      HWND page = H(HandleOf(*sheet.GetPage(index)));
      ASSERT_TRUE(::IsWindow(page));
      EXPECT_TRUE(::IsWindowVisible(page));
      EXPECT_FALSE(::IsWindowVisible(H(HandleOf(*sheet.GetPage(before)))));
      const RECT place = PlaceInDialog(page);
      EXPECT_EQ(place.left, area.left);
      EXPECT_EQ(place.top, area.top);
      // The page is what a point of the tab's area shows.
      const POINT inside{area.left + 2, area.top + 2};
      POINT screen = inside;
      ::ClientToScreen(H(HandleOf(window)), &screen);
      HWND under = ::WindowFromPoint(screen);
      EXPECT_TRUE(under == page || ::IsChild(page, under)) << "under the point: " << ClassOf(under);
    }
    ClickButton(ControlHandle(window, main_window::kExitId));
  });
  SetMainWnd(&window);
  EXPECT_EQ(window.DoModal(), IDCANCEL);
  EXPECT_FALSE(script.Pending());
}

TEST_F(MainWindowTest, ClicksOnRealButtonsReachTheWindowAndItsBoxes) {
  CZentrelDlg window;
  WindowScript script;
  std::string helpText;
  script.WhenShown(main_window::kTemplateId, [&](CWnd&) {
    Pump();
    // The Help button's box, titled as the window, answered by a click on its OK button.
    script.WhileBoxShown(window.GetWindowText(), [&](void* box) {
      helpText = TextOf(::GetDlgItem(H(box), 0xFFFF));
      ClickButton(::GetDlgItem(H(box), IDOK));
      return true;
    });
    ClickButton(ControlHandle(window, main_window::kHelpId));
    Pump();
    // A box the framework checks: the click toggles it once, on both sides.
    HWND startup = H(ControlHandle(window, main_window::kStartupBoxId));
    const UINT before = window.IsDlgButtonChecked(main_window::kStartupBoxId);
    ClickButton(startup);
    Pump();
    EXPECT_NE(window.IsDlgButtonChecked(main_window::kStartupBoxId), before);
    EXPECT_EQ(static_cast<UINT>(::SendMessageA(startup, BM_GETCHECK, 0, 0)),
              window.IsDlgButtonChecked(main_window::kStartupBoxId));
    // A disabled button takes no click.
    HWND ok = H(ControlHandle(window, main_window::kOkId));
    EXPECT_FALSE(::IsWindowEnabled(ok));
    ClickButton(ok);
    Pump();
    EXPECT_TRUE(window.IsWindow());
    ClickButton(ControlHandle(window, main_window::kExitId));
  });
  SetMainWnd(&window);
  EXPECT_EQ(window.DoModal(), IDCANCEL);
  EXPECT_EQ(helpText, LoadStringResource(strings::kUsage));
  EXPECT_FALSE(script.Pending());
}

TEST_F(MainWindowTest, TheInformationListsAreDrawnByTheirOwnDrawing) {
  CZentrelDlg window;
  WindowScript script;
  script.WhenShown(main_window::kTemplateId, [&](CWnd&) {
    Pump();
    CPropertyPage& general = *window.propertySheet.GetPage(0);
    HWND list = H(ControlHandle(general, general_page::kRomInfoListId));
    ASSERT_TRUE(::IsWindow(list));
    EXPECT_TRUE(::GetWindowLongA(list, GWL_STYLE) & LBS_OWNERDRAWFIXED);
    const auto lines = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    ASSERT_GT(lines, 0);
    EXPECT_EQ(lines, static_cast<int>(general.GetDlgItem(general_page::kRomInfoListId)->State()->items.size()));
    // The system draws nothing of an owner-drawn line: what shows in it is the list's
    // own drawing, through WM_DRAWITEM and PaintListItem.
    ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT line{};
    ::SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&line));
    HDC dc = ::GetDC(list);
    const COLORREF background = ::GetPixel(dc, line.right - 1, line.top);
    int drawn = 0;
    for (int y = line.top; y < line.bottom; ++y)
      for (int x = line.left; x < line.right; ++x)
        if (::GetPixel(dc, x, y) != background) ++drawn;
    ::ReleaseDC(list, dc);
    EXPECT_GT(drawn, 10) << "the first line shows nothing";
    ClickButton(ControlHandle(window, main_window::kExitId));
  });
  SetMainWnd(&window);
  EXPECT_EQ(window.DoModal(), IDCANCEL);
}

TEST_F(MainWindowTest, TheSystemMenuCarriesTheAboutEntry) {
  CZentrelDlg window;
  WindowScript script;
  bool aboutShown = false;
  script.WhenShown(main_window::kTemplateId, [&](CWnd&) {
    Pump();
    HWND main = H(HandleOf(window));
    HMENU menu = ::GetSystemMenu(main, FALSE);
    ASSERT_NE(menu, nullptr);
    char text[64] = {};
    ASSERT_GT(::GetMenuStringA(menu, main_window::kAboutCommand, text, sizeof text, MF_BYCOMMAND), 0);
    EXPECT_STREQ(text, "&About Zentrel...");
    script.WhenShown(about_box::kTemplateId, [&](CWnd& about) {
      aboutShown = true;
      EXPECT_EQ(TextOf(HandleOf(about)), about_box::kCaption);
      ExpectBuiltFromTemplate(about);
      ClickButton(ControlHandle(about, IDOK));
    });
    // As the system sends it when the entry is chosen.
    ::SendMessageA(main, WM_SYSCOMMAND, main_window::kAboutCommand, 0);
    Pump();
    // Closed by its frame: the framework decides, and the window goes as by Exit.
    ::SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  SetMainWnd(&window);
  EXPECT_EQ(window.DoModal(), IDCANCEL);
  EXPECT_TRUE(aboutShown);
}

}  // namespace
}  // namespace zentrel::ui::win32test
