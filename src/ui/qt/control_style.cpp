/*
 * Wraps a second instance of the application's style in a proxy that fixes six check box and radio
 * button metrics and leaves the others to the base. The QPointer turns null when the application
 * deletes the proxy, and the next call then builds a new one.
 */
#include "ui/qt/control_style.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

namespace zentrel::ui::qt {
namespace {

constexpr int kIndicator = 13;
constexpr int kLabelGap = 4;

class CheckStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    switch (metric) {
      case PM_IndicatorWidth:
      case PM_IndicatorHeight:
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight: return kIndicator;
      case PM_CheckBoxLabelSpacing:
      case PM_RadioButtonLabelSpacing: return kLabelGap;
      default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }
};

}  // namespace

QStyle* CheckControlStyle() {
  // Owned by the application, so it goes with it (and comes again with a new one).
  static QPointer<QStyle> style;
  if (!style) {
    // Created anew by name because QProxyStyle takes ownership of its base, and the application's
    // own style must stay with the application.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    style = new CheckStyle(base);
    style->setParent(qApp);
  }
  return style;
}

}  // namespace zentrel::ui::qt
