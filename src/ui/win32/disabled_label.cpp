#include "ui/win32/disabled_label.h"

#include <algorithm>
#include <string>

#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32 {
namespace {

constexpr UINT_PTR kSubclassId = 0x5A4C;  // this unit's own subclass of a box
constexpr UINT kLabelFormat = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX;
constexpr int kTextMargin = 1;  // the button keeps one pixel around its text

std::string TextOf(HWND hwnd) {
  std::string text(static_cast<size_t>(::GetWindowTextLengthA(hwnd)) + 1, '\0');
  text.resize(static_cast<size_t>(::GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Over what the system drew: the label's area in the box's background, then the label
// where the button draws an enabled one (after the mark, half a digit's width and the
// text margin, centred in the height).
void RedrawLabel(HWND box) {
  const std::string text = TextOf(box);
  if (text.empty()) return;
  HDC dc = ::GetDC(box);
  if (!dc) return;
  HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(box, WM_GETFONT, 0, 0)));
  auto brush = reinterpret_cast<HBRUSH>(
      ::SendMessageA(::GetParent(box), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(box)));
  if (!brush) brush = ::GetSysColorBrush(COLOR_BTNFACE);
  RECT client{};
  ::GetClientRect(box, &client);
  INT digit = 0;
  ::GetCharWidth32A(dc, '0', '0', &digit);
  const int mark = 12 * ::GetDeviceCaps(dc, LOGPIXELSX) / 96 + 1;
  RECT label{client.left + mark + digit / 2, client.top, client.right, client.bottom};
  RECT measured{0, 0, label.right - label.left, 0};
  // Measured from the top: centring is the placing's business.
  ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measured, (kLabelFormat & ~DT_VCENTER) | DT_CALCRECT);
  const int height = measured.bottom - measured.top;
  // Centred, but never above the text margin.
  const int top = client.top + std::max<LONG>(kTextMargin, ((client.bottom - client.top) - height) / 2);
  RECT where{label.left + kTextMargin, top, label.right, top + height};
  ::FillRect(dc, &label, brush);
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
  ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &where, kLabelFormat | DT_NOCLIP);
  ::SetTextColor(dc, oldColour);
  ::SetBkMode(dc, oldMode);
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(box, dc);
}

LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(box, BoxProc, kSubclassId);
  const LRESULT result = ::DefSubclassProc(box, message, wParam, lParam);
  // The messages after which the button has drawn its label.
  if ((message == WM_PAINT || message == WM_SETTEXT || message == WM_ENABLE) && !::IsWindowEnabled(box) &&
      ::IsWindowVisible(box))
    RedrawLabel(box);
  return result;
}

}  // namespace

void DrawDisabledLabelWhole(void* box) { ::SetWindowSubclass(static_cast<HWND>(box), BoxProc, kSubclassId, 0); }

}  // namespace zentrel::ui::win32
