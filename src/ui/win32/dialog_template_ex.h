// The framework's templates as the system's dialog manager reads them: a DLGTEMPLATEEX
// followed by one DLGITEMTEMPLATEEX per control, in the template's order, with its id,
// text, position and size in dialog units and style. Made in memory for every window;
// the templates stay the one description of the windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/framework/dialog_template.h"

namespace zentrel::ui::win32 {

enum class TemplateUse {
  TopLevel,  // a popup with the template's caption and style, shown when the framework says
  Page,      // a child dialog inside a tab control: no caption, no frame
};

// Push buttons, check boxes and radio buttons: the kinds a click acts on.
bool IsButtonKind(ControlKind kind);

// The window style the system's control is made with: the template's bits, WS_CHILD
// and the kind's own type bits (push button, check box, group box, icon static...).
uint32_t SystemControlStyle(const ControlTemplate& control);
// The dialog's own style for its use.
uint32_t SystemDialogStyle(const DialogTemplate& source, TemplateUse use);

// The template's words, ready for CreateDialogIndirectParamA (DWORD-aligned items).
std::vector<uint16_t> BuildDialogTemplateEx(const DialogTemplate& source, TemplateUse use);

}  // namespace zentrel::ui::win32
