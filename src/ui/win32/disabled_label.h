// A disabled check box's or radio button's label, drawn whole. The system draws a
// disabled label embossed through a one-bit picture exactly as wide as the label
// measures; some labels' glyphs run a pixel past that measure there and lose their
// last column. The box keeps the system's own drawing of its mark and its enabled
// label; its disabled label is drawn again in the system's grey-text colour, where
// the enabled label's glyphs lie.
#pragma once

namespace zentrel::ui::win32 {

// From now on the box's disabled label is drawn whole.
void DrawDisabledLabelWhole(void* box);

}  // namespace zentrel::ui::win32
