/*
 * Carries out the framework's drawing calls on a QPainter, turning its rectangles, colours, text
 * and images into Qt's. Text is measured with the font kept here, which the constructor also gives
 * the painter, so measured and drawn sizes agree. Return values come from the text or image, so a
 * caller without a painter gets the same answers.
 */
#include "ui/qt/painter_dc.h"

#include <QFontMetrics>

#include "ui/framework/window_messages.h"
#include "ui/qt/framework_images.h"
#include "ui/qt/qt_text.h"

namespace zentrel::ui::qt {
namespace {

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

COLORREF ToColorRef(const QColor& color) {
  return RGB(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
             static_cast<uint8_t>(color.blue()));
}

// Picks one horizontal and one vertical alignment; centring wins when the right bit is set too.
// DT_SINGLELINE | DT_VCENTER | kDrawRight gives AlignRight, AlignVCenter, TextSingleLine and, as
// DT_NOPREFIX is absent, TextShowMnemonic.
int TextFlagsOf(UINT format) {
  int flags = 0;
  if (format & DT_CENTER)
    flags |= Qt::AlignHCenter;
  else if (format & kDrawRight)
    flags |= Qt::AlignRight;
  else
    flags |= Qt::AlignLeft;
  // Vertical placement only counts for a single line; more lines start at the top.
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
    flags |= Qt::AlignVCenter;
  else if ((format & DT_SINGLELINE) && (format & kDrawBottom))
    flags |= Qt::AlignBottom;
  else
    flags |= Qt::AlignTop;
  if (format & DT_SINGLELINE) flags |= Qt::TextSingleLine;
  if (format & kDrawWordBreak) flags |= Qt::TextWordWrap;
  if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
  return flags;
}

PainterDC::PainterDC(QPainter* painter, const QFont& font) : painter_(painter), font_(font) {
  if (painter_) painter_->setFont(font_);
}

void PainterDC::FillSolidRect(const Rect& rect, COLORREF color) {
  CDC::FillSolidRect(rect, color);
  if (painter_) painter_->fillRect(ToQRect(rect), ToQColor(color));
}

int PainterDC::DrawText(std::string_view text, Rect* rect, UINT format) {
  if (!rect) return 0;
  const QString string = ToQString(text);
  const int flags = TextFlagsOf(format);
  const QFontMetrics metrics(font_);
  const QRect area = ToQRect(*rect);
  const QRect bounds = metrics.boundingRect(area, flags, string);
  // Left and top stay put and nothing is painted: with left at 10 and a text 80 wide, right
  // becomes 90.
  if (format & kDrawCalcRect) {
    rect->right = rect->left + bounds.width();
    rect->bottom = rect->top + bounds.height();
    return bounds.height();
  }
  if (painter_) {
    // The background is cut to the rectangle, so text that overflows it doesn't fill its
    // surroundings.
    if (GetBkMode() == OPAQUE) painter_->fillRect(bounds.intersected(area), ToQColor(GetBkColor()));
    painter_->setPen(ToQColor(GetTextColor()));
    painter_->drawText(area, flags, string);
  }
  return bounds.height();
}

Size PainterDC::GetTextExtent(std::string_view text) {
  const QFontMetrics metrics(font_);
  // An "&" counts as a character here, and the height is one line's whatever the text.
  return Size{metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

bool PainterDC::BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, uint32_t) {
  const CBitmap* bitmap = source ? source->SelectedBitmap() : nullptr;
  const DibImage* dib = bitmap ? bitmap->Image() : nullptr;
  if (!dib) return false;
  if (painter_) painter_->drawImage(QRect(x, y, width, height), ToImage(*dib), QRect(srcX, srcY, width, height));
  return true;
}

bool PainterDC::DrawIcon(int x, int y, HICON icon) {
  const QImage image = IconImageOf(icon);
  if (image.isNull()) return false;
  if (painter_) painter_->drawImage(QPoint(x, y), image);
  return true;
}

}  // namespace zentrel::ui::qt
