// Tab and Shift+Tab as the keyboard sends them (the system's input, through the host's
// dialog manager) move the focus through the main window in its templates' control
// order: the window's own row, the sheet's tabs, then the General page's controls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/framework/property_sheet.h"
#include "ui/pages/general_page.h"
#include "ui/pages/main_window.h"
#include "win32_host_fixture.h"
#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32test {
namespace {

using win32::HWND;

HWND H(void* hwnd) { return static_cast<HWND>(hwnd); }

// One press and release of Tab, with Shift held around it when asked.
void PressTab(bool shift) {
  std::vector<INPUT> keys;
  auto key = [&](WORD code, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(code, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    keys.push_back(input);
  };
  if (shift) key(VK_SHIFT, false);
  key(VK_TAB, false);
  key(VK_TAB, true);
  // Without this release the system would go on treating Shift as held, and later plain Tabs would
  // move backwards.
  if (shift) key(VK_SHIFT, true);
  ::SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

// Describes a window for the failure messages by class, text and control id; text beyond 127
// characters is cut.
std::string NameOf(HWND hwnd) {
  char text[128] = {};
  char kind[64] = {};
  ::GetWindowTextA(hwnd, text, sizeof text);
  ::GetClassNameA(hwnd, kind, sizeof kind);
  return std::string(kind) + " \"" + text + "\" id " + std::to_string(::GetDlgCtrlID(hwnd));
}

// The control's client area as drawn now.
std::vector<uint8_t> PixelsOf(HWND control) {
  ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT client{};
  ::GetClientRect(control, &client);
  HDC dc = ::GetDC(control);
  HDC memory = ::CreateCompatibleDC(dc);
  // The bitmap is made compatible with the control's DC, not the memory DC, because a fresh memory
  // DC holds a monochrome bitmap and would give one without colours.
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  // The bitmap has been selected out of the memory DC by now, as GetDIBits requires.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = client.bottom;
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a pixel the rows need no padding, so the buffer is exactly width times height times
  // 4: a 100 by 50 client area takes 20000 bytes.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint8_t> pixels(static_cast<size_t>(client.right) * client.bottom * 4);
  ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(client.bottom), pixels.data(), &info, DIB_RGB_COLORS);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(control, dc);
  return pixels;
}

bool IsList(HWND control) {
  char kind[32] = {};
  ::GetClassNameA(control, kind, sizeof kind);
  return std::string(kind) == "ListBox";
}

class TabOrderTest : public ProgramTest {};

TEST_F(TabOrderTest, TabAndShiftTabFollowTheTemplatesOrder) {
  CZentrelDlg window;
  WindowScript script;
  bool seen = false;
  script.WhenShown(main_window::kTemplateId, [&](CWnd&) {
    seen = true;
    Pump();
    HWND main = H(HandleOf(window));
    CPropertyPage& general = *window.propertySheet.GetPage(0);
    // The expected focus order, starting at the control that gets the focus by hand. Each entry is
    // one stop of the Tab key, so a new control in the templates that takes Tab needs its place
    // here.
    const std::vector<HWND> order = {
        H(ControlHandle(window, main_window::kExitId)),
        H(ControlHandle(window, main_window::kHelpId)),
        H(ControlHandle(window, main_window::kStartupBoxId)),
        H(ControlHandle(window, main_window::kSaveSettingId)),
        H(HandleOf(window.propertySheet)),
        H(ControlHandle(general, general_page::kLoadButtonId)),
        H(ControlHandle(general, general_page::kSaveButtonId)),
        H(ControlHandle(general, general_page::kFlashButtonId)),
        H(ControlHandle(general, general_page::kRomInfoListId)),
        H(ControlHandle(general, general_page::kNewBiosListId)),
        H(ControlHandle(general, general_page::kStatusListId)),
    };
    // ControlHandle gives null for an id the window does not have, and that fails here before any
    // key is sent.
    for (HWND control : order) ASSERT_TRUE(::IsWindow(control));
    ::SetForegroundWindow(main);
    ::SetFocus(order.front());
    Pump();
    // The keys go to whichever window has the keyboard, so without the focus here every later step
    // would fail for the wrong reason.
    ASSERT_EQ(::GetFocus(), order.front()) << "the window took no keyboard focus";
    // Round the window forwards and back again.
    for (const bool shift : {false, true}) {
      SCOPED_TRACE(shift ? "Shift+Tab" : "Tab");
      // As many steps as there are controls bring the focus back to the first one, which is where
      // the backward round has to start.
      for (size_t step = 1; step <= order.size(); ++step) {
        PressTab(shift);
        Pump();
        // With the 11 controls above, Tab expects index 1 after step 1 and index 0 after step 11;
        // Shift+Tab expects index 10 after step 1, index 1 after step 10 and index 0 after step
        // 11.
        const size_t at = shift ? (order.size() - step) % order.size() : step % order.size();
        EXPECT_EQ(::GetFocus(), order[at]) << "step " << step << ": expected " << NameOf(order[at]) << ", focus on "
                                            << NameOf(::GetFocus());
        // A list shows that it has the focus: it looks otherwise once the focus moves on.
        if (!shift && IsList(order[at])) {
          // Taken while the list has the focus, to compare with the same list drawn after the
          // focus has gone to the first control.
          const std::vector<uint8_t> focused = PixelsOf(order[at]);
          ::SetFocus(order.front());
          Pump();
          EXPECT_NE(PixelsOf(order[at]), focused) << NameOf(order[at]) << " shows no focus";
          ::SetFocus(order[at]);
          // The focus is back on the list, so the next Tab continues from here and the step count
          // still holds.
          Pump();
        }
      }
    }
    window.EndDialog(IDCANCEL);
  });
  SetMainWnd(&window);
  window.DoModal();
  // The checks above live in the scripted action; this one fails if the window never showed and
  // none of them ran.
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace zentrel::ui::win32test
