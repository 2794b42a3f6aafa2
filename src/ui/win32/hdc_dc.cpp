/*
 * Lets the framework draw through its CDC interface onto a system device context. Calls that
 * change colours or modes update both the system context and the CDC base, so the two stay in
 * step. With a null context nothing is drawn, but the framework's state is still kept. The
 * destructor undoes what the constructor selected.
 */
#include "ui/win32/hdc_dc.h"

#include <string>

#include "ui/win32/system_icons.h"
#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32 {
namespace {

HDC Dc(void* hdc) { return static_cast<HDC>(hdc); }
RECT ToRect(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

HdcDC::HdcDC(void* hdc, void* font, void* releaseFrom) : hdc_(hdc), releaseFrom_(releaseFrom) {
  if (hdc_ && font) previousFont_ = ::SelectObject(Dc(hdc_), static_cast<HFONT>(font));
  // The framework's drawing state starts as the system's does.
  if (hdc_) {
    ::SetTextColor(Dc(hdc_), textColor_);
    ::SetBkColor(Dc(hdc_), bkColor_);
    ::SetBkMode(Dc(hdc_), bkMode_);
  }
}

HdcDC::~HdcDC() {
  // The old font goes back before any release. The context is released only if releaseFrom was
  // given; otherwise, as with one from BeginPaint, that remains the caller's task.
  if (hdc_ && previousFont_) ::SelectObject(Dc(hdc_), static_cast<HGDIOBJ>(previousFont_));
  if (hdc_ && releaseFrom_) ::ReleaseDC(static_cast<HWND>(releaseFrom_), Dc(hdc_));
}

COLORREF HdcDC::SetTextColor(COLORREF color) {
  if (hdc_) ::SetTextColor(Dc(hdc_), color);
  // The answer comes from the base, so callers get the framework's previous colour even without a
  // context.
  return CDC::SetTextColor(color);
}

COLORREF HdcDC::SetBkColor(COLORREF color) {
  if (hdc_) ::SetBkColor(Dc(hdc_), color);
  return CDC::SetBkColor(color);
}

int HdcDC::SetBkMode(int mode) {
  if (hdc_) ::SetBkMode(Dc(hdc_), mode);
  return CDC::SetBkMode(mode);
}

void HdcDC::FillSolidRect(const Rect& rect, COLORREF color) {
  CDC::FillSolidRect(rect, color);
  if (!hdc_) return;
  // As the framework's own FillSolidRect: the background colour becomes the fill's.
  ::SetBkColor(Dc(hdc_), color);
  const RECT r = ToRect(rect);
  ::ExtTextOutA(Dc(hdc_), 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

int HdcDC::DrawText(std::string_view text, Rect* rect, UINT format) {
  if (!rect || !hdc_) return 0;
  RECT r = ToRect(*rect);
  // A string_view need not end in a null, so the text is copied into a string that does.
  const std::string copy(text);
  const int height = ::DrawTextA(Dc(hdc_), copy.c_str(), static_cast<int>(copy.size()), &r, format);
  // Only a measuring call changes the caller's rectangle.
  if (format & DT_CALCRECT) *rect = Rect{r.left, r.top, r.right, r.bottom};
  return height;
}

Size HdcDC::GetTextExtent(std::string_view text) {
  SIZE size{};
  if (hdc_) ::GetTextExtentPoint32A(Dc(hdc_), text.data(), static_cast<int>(text.size()), &size);
  return Size{size.cx, size.cy};
}

bool HdcDC::BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, uint32_t) {
  const CBitmap* bitmap = source ? source->SelectedBitmap() : nullptr;
  const DibImage* dib = bitmap ? bitmap->Image() : nullptr;
  if (!dib) return false;
  // Without a context a valid bitmap still counts as drawn.
  if (!hdc_) return true;
  // The framework's bitmaps are DIBs already: 24-bit rows, bottom row first.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = dib->width;
  info.bmiHeader.biHeight = dib->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  // SetDIBitsToDevice counts the source's y from the bottom.
  const int fromBottom = dib->height - srcY - height;
  return ::SetDIBitsToDevice(Dc(hdc_), x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), srcX, fromBottom,
                             0, static_cast<UINT>(dib->height), dib->pixels.data(), &info, DIB_RGB_COLORS) != 0;
}

bool HdcDC::DrawIcon(int x, int y, HICON icon) {
  auto* system = static_cast<::HICON>(SystemIconOf(icon));
  if (!system) return false;
  // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
  return !hdc_ || ::DrawIconEx(Dc(hdc_), x, y, system, 0, 0, 0, nullptr, DI_NORMAL) != 0;
}

}  // namespace zentrel::ui::win32
