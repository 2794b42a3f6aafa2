/*
 * Looks up controls in a template and builds control entries, adding the visible and tab stop bits
 * that a plain listing implies.
 */
#include "ui/framework/dialog_template.h"

namespace zentrel::ui {

// The first match wins, so -1 finds merely the first unaddressed control. The pointer goes into
// the controls vector and is invalid once that reallocates.
const ControlTemplate* DialogTemplate::FindControl(int controlId) const {
  for (const ControlTemplate& control : controls)
    if (control.id == controlId) return &control;
  return nullptr;
}

namespace ctl {

ControlTemplate Make(ControlKind kind, int id, std::string text, Rect rect, uint32_t styleBits, uint32_t builderFlags) {
  ControlTemplate control;
  control.id = id;
  control.kind = kind;
  control.text = std::move(text);
  control.rect = rect;
  uint32_t bits = styleBits;
  if (!(builderFlags & kHidden)) bits |= style::kVisible;
  const bool tabStopByDefault = kind == ControlKind::PushButton || kind == ControlKind::DefaultButton ||
                                kind == ControlKind::CheckBox || kind == ControlKind::AutoCheckBox ||
                                kind == ControlKind::Edit || kind == ControlKind::ListBox;
  // Radio buttons get no tab stop by default. An Edit without extra bits ends up with 0x10000000 |
  // 0x00010000 = 0x10010000.
  if (tabStopByDefault && !(builderFlags & kNoTabStop)) bits |= style::kTabStop;
  control.style = bits;
  return control;
}

}  // namespace ctl
}  // namespace zentrel::ui
