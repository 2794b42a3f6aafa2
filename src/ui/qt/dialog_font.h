// The font a template names, as this desktop can give it, and the dialog base units
// that its metrics make: templates place controls in dialog units of their own font.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>

#include "ui/framework/dialog_template.h"
#include "ui/framework/host.h"

namespace zentrel::ui::qt {

// The template's font when it is installed; otherwise a sans-serif of the same point
// size (the look the template's font stands for); both times the screen's fit scale.
QFont DialogFont(const QString& family, int pointSize);

// Every dialog font is drawn at this share of its size (1 until a window is too big
// for the screen): windows placed in dialog units shrink with their font, text and all.
double DialogFontScale();
// Lowers the scale until a window of the template's size in dialog units, with
// `frame` pixels of window frame around it, fits `available`; never below a legible
// floor, never up again. Returns whether the scale changed.
bool FitDialogFontTo(const DialogTemplate& source, QSize available, QSize frame);
QFont DialogFont(const DialogTemplate& source);

// Base units of a font: the average width of the Latin letters (rounded as the
// dialog manager does) and the character height.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// The font of a window: its own template's, else the nearest ancestor's, else the
// framework's default dialog font.
QFont WindowFont(const CWnd& window);

}  // namespace zentrel::ui::qt
