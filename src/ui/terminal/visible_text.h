// Text as the terminal may safely show it. Texts from an image (version, serial
// number, date) and from files reach the terminal host; a control character in them
// would be obeyed by the terminal (clear the screen, change the title, move the cursor
// over a question). Shown as visible escapes instead, they cannot act.
#pragma once

#include <string>
#include <string_view>

namespace zentrel::ui {

// The text with every control character written as a visible escape: C0 controls and
// DEL as \xHH (a line end and a tab stay what they are), C1 controls (U+0080..U+009F)
// and bytes that are no valid UTF-8 as \xHH of each byte. Everything else, valid UTF-8
// included, is kept; so is '\\' itself.
std::string VisibleText(std::string_view text);

}  // namespace zentrel::ui
