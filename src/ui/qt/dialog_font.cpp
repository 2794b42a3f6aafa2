#include "ui/qt/dialog_font.h"

#include <QFontInfo>
#include <algorithm>
#include <QFontMetrics>

#include "ui/framework/window.h"

namespace zentrel::ui::qt {
namespace {

bool Installed(const QFont& font, const QString& family) {
  return QFontInfo(font).family().compare(family, Qt::CaseInsensitive) == 0;
}

// Below this share of its size a dialog font is no longer read with ease.
constexpr double kLegibleScale = 0.6;
double fontScale = 1.0;

QFont Sized(const QString& family, int pointSize) {
  QFont font(family);
  font.setPointSizeF(pointSize * fontScale);
  return font;
}

}  // namespace

double DialogFontScale() { return fontScale; }

bool FitDialogFontTo(const DialogTemplate& source, QSize available, QSize frame) {
  const double before = fontScale;
  while (fontScale > kLegibleScale) {
    const DialogBaseUnits units = BaseUnitsOf(DialogFont(source));
    const int width = source.size.cx * units.x / 4 + frame.width();
    const int height = source.size.cy * units.y / 8 + frame.height();
    if (width <= available.width() && height <= available.height()) break;
    fontScale = std::max(kLegibleScale, fontScale - 0.05);
  }
  return fontScale != before;
}

QFont DialogFont(const QString& family, int pointSize) {
  const int size = pointSize > 0 ? pointSize : 8;
  QFont exact = Sized(family, size);
  if (Installed(exact, family)) return exact;
  // The outline successor of the bitmap face keeps its metrics, and the faces made to
  // Arial's metrics come close; failing all, any sans-serif of the size.
  if (family.compare(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive) == 0) {
    for (const char* near : {"Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial"}) {
      QFont similar = Sized(QString::fromLatin1(near), size);
      if (Installed(similar, similar.family())) return similar;
    }
  }
  QFont fallback = Sized(QStringLiteral("Sans Serif"), size);
  fallback.setStyleHint(QFont::SansSerif);
  return fallback;
}

QFont DialogFont(const DialogTemplate& source) {
  return DialogFont(QString::fromStdString(source.fontName), source.fontPointSize);
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  // The dialog manager's average: the width of the 52 letters over 26, halved with
  // rounding up.
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  DialogBaseUnits units;
  units.x = std::max(1, (letters / 26 + 1) / 2);
  units.y = std::max(1, metrics.height());
  return units;
}

QFont WindowFont(const CWnd& window) {
  for (const CWnd* w = &window; w; w = w->GetParent())
    if (const DialogTemplate* source = w->Template()) return DialogFont(*source);
  return DialogFont(DialogTemplate{});
}

}  // namespace zentrel::ui::qt
