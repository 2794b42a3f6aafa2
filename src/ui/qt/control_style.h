// The application's style with the dialog manager's measures for check boxes and
// radio buttons: a 13-pixel box and a small gap before the text. Templates size these
// controls for those measures; the wider ones of Qt's styles would cut their texts.
#pragma once

class QStyle;

namespace zentrel::ui::qt {

// One for the process, made on first use over the application style of that moment.
QStyle* CheckControlStyle();

}  // namespace zentrel::ui::qt
