#include "ui/win32/sheet_tabs.h"

#include <string>

#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32 {
namespace {

HWND Hwnd(void* h) { return static_cast<HWND>(h); }

}  // namespace

SheetTabs* SheetTabs::Create(CPropertySheet& sheet, void* parentDialog) {
  if (!parentDialog) return nullptr;
  const Rect r = sheet.WindowRect();
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP;
  if (sheet.IsShown()) style |= WS_VISIBLE;
  HWND tab = ::CreateWindowExA(0, WC_TABCONTROLA, "", style, r.left, r.top, r.Width(), r.Height(),
                               Hwnd(parentDialog), nullptr, ::GetModuleHandleA(nullptr), nullptr);
  if (!tab) return nullptr;
  ::SendMessageA(tab, WM_SETFONT, ::SendMessageA(Hwnd(parentDialog), WM_GETFONT, 0, 0), FALSE);
  // Under the pages it holds.
  ::SetWindowPos(tab, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  auto* tabs = new SheetTabs(sheet, tab);
  ::SetWindowLongPtrA(tab, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tabs));
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    const CPropertyPage* page = sheet.GetPage(i);
    std::string caption = page && page->Template() ? page->Template()->caption : std::string();
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    ::SendMessageA(tab, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  sheet.SetNativeHandle(tab);
  return tabs;
}

SheetTabs::~SheetTabs() {
  if (sheet_) sheet_->SetNativeHandle(nullptr);
  ::SetWindowLongPtrA(Hwnd(tab_), GWLP_USERDATA, 0);
  ::DestroyWindow(Hwnd(tab_));
}

SheetTabs* SheetTabs::FromHandle(void* tabHwnd) {
  char name[32] = {};
  if (!tabHwnd || !::GetClassNameA(Hwnd(tabHwnd), name, sizeof name) || lstrcmpiA(name, WC_TABCONTROLA) != 0)
    return nullptr;
  return reinterpret_cast<SheetTabs*>(::GetWindowLongPtrA(Hwnd(tabHwnd), GWLP_USERDATA));
}

void SheetTabs::PlacePage(void* pageHwnd) const {
  RECT area{};
  ::GetWindowRect(Hwnd(tab_), &area);
  ::MapWindowPoints(nullptr, ::GetParent(Hwnd(tab_)), reinterpret_cast<POINT*>(&area), 2);
  ::SendMessageA(Hwnd(tab_), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  ::SetWindowPos(Hwnd(pageHwnd), HWND_TOP, area.left, area.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void SheetTabs::SyncActivePage() {
  if (!sheet_) return;
  const int active = sheet_->GetActiveIndex();
  if (active >= 0 && active != ::SendMessageA(Hwnd(tab_), TCM_GETCURSEL, 0, 0))
    ::SendMessageA(Hwnd(tab_), TCM_SETCURSEL, static_cast<WPARAM>(active), 0);
}

void SheetTabs::Place() {
  if (!sheet_) return;
  const Rect r = sheet_->WindowRect();
  ::SetWindowPos(Hwnd(tab_), nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(Hwnd(tab_), sheet_->IsShown() ? SW_SHOWNA : SW_HIDE);
}

void SheetTabs::OnSelectionChanged() {
  if (!sheet_) return;
  const auto chosen = static_cast<int>(::SendMessageA(Hwnd(tab_), TCM_GETCURSEL, 0, 0));
  if (chosen >= 0) host_input::SelectPage(*sheet_, chosen);
}

}  // namespace zentrel::ui::win32
