#include "ui/qt/password_line_edit.h"

#include <QKeyEvent>

#include "ui/qt/key_translation.h"

namespace zentrel::ui::qt {
namespace {

bool BelongsToDialog(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab ||
         key == Qt::Key_Backtab;
}

}  // namespace

PasswordLineEdit::PasswordLineEdit(const ControlLink& link, QWidget* parent) : EditWidget(link, parent) {
  setEchoMode(QLineEdit::Password);
  // Nothing reaches the text but the framework's keys: no pasting, dropping or
  // composing behind its back.
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

void PasswordLineEdit::keyPressEvent(QKeyEvent* event) {
  if (BelongsToDialog(event->key())) {
    event->ignore();
    return;
  }
  event->accept();
  const auto key = TranslateKey(event->key(), event->modifiers(), event->text(), event->nativeScanCode(),
                                PlatformHasXkbKeycodes());
  if (!key) return;
  if (CWnd* control = link_.Control())
    host_input::Key(*control, key->virtualKey, key->scanCode, key->extended, key->character);
}

void PasswordLineEdit::keyReleaseEvent(QKeyEvent* event) {
  // The release went with the press (host_input::Key sends both).
  if (BelongsToDialog(event->key()))
    event->ignore();
  else
    event->accept();
}

void PasswordLineEdit::inputMethodEvent(QInputMethodEvent* event) { event->accept(); }

}  // namespace zentrel::ui::qt
