// A device context over a system HDC: what WM_PAINT handlers and the owner-drawn
// lists of the framework draw on in the Win32 host. The framework's DrawText formats
// and colours are the system's, so the calls go through as they are.
#pragma once

#include "ui/framework/device_context.h"

namespace zentrel::ui::win32 {

class HdcDC : public CDC {
 public:
  // `hdc` is the system's; `font` (may be null) is selected into it for the context's
  // life. With `releaseFrom` the context is the window's GetDC and released at the end.
  HdcDC(void* hdc, void* font, void* releaseFrom = nullptr);
  ~HdcDC() override;
  HdcDC(const HdcDC&) = delete;
  HdcDC& operator=(const HdcDC&) = delete;

  COLORREF SetTextColor(COLORREF color) override;
  COLORREF SetBkColor(COLORREF color) override;
  int SetBkMode(int mode) override;
  void FillSolidRect(const Rect& rect, COLORREF color) override;
  int DrawText(std::string_view text, Rect* rect, UINT format) override;
  Size GetTextExtent(std::string_view text) override;
  bool BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, uint32_t rop) override;
  bool DrawIcon(int x, int y, HICON icon) override;

 private:
  void* hdc_;
  void* previousFont_ = nullptr;
  void* releaseFrom_;
};

}  // namespace zentrel::ui::win32
