// Texts between the framework (bytes, as the pages write them) and Qt.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace zentrel::ui::qt {

// UTF-8 when the bytes are UTF-8, else each byte as its Latin-1 character.
QString ToQString(std::string_view text);
std::string ToStdString(const QString& text);  // UTF-8
// A static control's text as it shows: "&x" underlines x on Windows, "&&" is one "&".
// A label shows the text without the markers.
QString WithoutMnemonics(const QString& text);

}  // namespace zentrel::ui::qt
