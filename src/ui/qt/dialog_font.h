// The font a template names, as this desktop can give it, and the dialog base units
// that its metrics make: templates place controls in dialog units of their own font.
#pragma once

#include <QFont>
#include <QString>

#include "ui/framework/dialog_template.h"
#include "ui/framework/host.h"

namespace zentrel::ui::qt {

// The template's font when it is installed; otherwise a sans-serif of the same point
// size (the look the template's font stands for).
QFont DialogFont(const QString& family, int pointSize);
QFont DialogFont(const DialogTemplate& source);

// Base units of a font: the average width of the Latin letters (rounded as the
// dialog manager does) and the character height.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// The font of a window: its own template's, else the nearest ancestor's, else the
// framework's default dialog font.
QFont WindowFont(const CWnd& window);

}  // namespace zentrel::ui::qt
