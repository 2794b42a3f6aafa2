// A device context that paints with a QPainter: what WM_PAINT handlers and the
// owner-drawn lists draw on. Without a painter it only measures, in the window's
// font (a client context outside painting).
#pragma once

#include <QFont>
#include <QPainter>

#include "ui/framework/device_context.h"

namespace zentrel::ui::qt {

// DrawText formats beyond the framework's own names.
constexpr UINT kDrawRight = 0x0002;
constexpr UINT kDrawBottom = 0x0008;
constexpr UINT kDrawWordBreak = 0x0010;
constexpr UINT kDrawCalcRect = 0x0400;

class PainterDC : public CDC {
 public:
  PainterDC(QPainter* painter, const QFont& font);

  void FillSolidRect(const Rect& rect, COLORREF color) override;
  int DrawText(std::string_view text, Rect* rect, UINT format) override;
  Size GetTextExtent(std::string_view text) override;
  bool BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, uint32_t rop) override;
  bool DrawIcon(int x, int y, HICON icon) override;

 private:
  QPainter* painter_;
  QFont font_;
};

QColor ToQColor(COLORREF color);
COLORREF ToColorRef(const QColor& color);
// The Qt text flags of a DrawText format.
int TextFlagsOf(UINT format);

}  // namespace zentrel::ui::qt
