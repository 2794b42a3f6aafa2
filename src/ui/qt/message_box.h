// Message boxes: a QMessageBox with the caption, text, buttons and icon of the box's
// style bits, on top of other windows when the style says topmost. The box is shown
// and the framework's message loop runs until it is answered, as a system box keeps
// the program's windows going meanwhile.
#pragma once

#include <QMessageBox>
#include <memory>
#include <string_view>

class QWidget;

namespace zentrel::ui::qt {

// The box for the style, not yet shown; each button carries its answer (IDOK, ...).
std::unique_ptr<QMessageBox> BuildMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                                             unsigned style);
// The width a box keeps so that the window manager shows its caption whole; every box
// built here is at least that wide.
int CaptionWidth(std::string_view caption);
// The answer a button of a built box stands for (0 for none).
int AnswerOf(const QAbstractButton* button);
// Shows the box and returns its answer once the user gave one.
int RunMessageBox(QWidget* owner, std::string_view text, std::string_view caption, unsigned style);

}  // namespace zentrel::ui::qt
