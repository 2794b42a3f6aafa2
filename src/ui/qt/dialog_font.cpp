#include "ui/qt/dialog_font.h"

#include <QFontInfo>
#include <QFontMetrics>

#include "ui/framework/window.h"

namespace zentrel::ui::qt {
namespace {

bool Installed(const QFont& font, const QString& family) {
  return QFontInfo(font).family().compare(family, Qt::CaseInsensitive) == 0;
}

}  // namespace

QFont DialogFont(const QString& family, int pointSize) {
  const int size = pointSize > 0 ? pointSize : 8;
  QFont exact(family, size);
  if (Installed(exact, family)) return exact;
  // The outline successor of the bitmap face keeps its metrics, and the faces made to
  // Arial's metrics come close; failing all, any sans-serif of the size.
  if (family.compare(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive) == 0) {
    for (const char* near : {"Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial"}) {
      QFont similar(QString::fromLatin1(near), size);
      if (Installed(similar, similar.family())) return similar;
    }
  }
  QFont fallback(QStringLiteral("Sans Serif"), size);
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
