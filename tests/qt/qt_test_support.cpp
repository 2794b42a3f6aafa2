/*
 * Drives real widgets and the framework's message queue from one thread, and answers the dialogs
 * that open meanwhile. A click goes to the widget through QTest, and Pump then runs both queues
 * dry. BoxAnswers and WindowScript watch the application's Show events and queue their reply with
 * a zero timer, so it runs inside the modal loop of the window just shown. They must therefore
 * exist before the call that opens it. QtHostTest installs the host that all of this needs.
 */
#include "qt_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "ui/framework/message_queue.h"

namespace zentrel::ui::qttest {

// The two queues take turns because handling one can fill the other. The limit of 10000 rounds
// turns messages that keep posting new ones into a test failure instead of a hang.
void Pump() {
  for (int round = 0; round < 10000; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    bool dispatched = false;
    while (PumpOneMessage(nullptr)) dispatched = true;
    if (!dispatched && ThisThreadQueue().PendingCount() == 0) {
      // One more Qt pass, as it may post to the framework. Only if the queue is still empty after
      // it is the work done.
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (ThisThreadQueue().PendingCount() == 0) return;
    }
  }
  ADD_FAILURE() << "the interface thread never ran out of work";
}

// The first match is kept and is replaced only when it is hidden and a later one is visible.
// Surfaces whose framework window is gone are passed over.
qt::DialogSurface* FindSurface(uint32_t templateId) {
  qt::DialogSurface* found = nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* surface = dynamic_cast<qt::DialogSurface*>(widget);
    if (!surface || !surface->Window() || surface->TemplateId() != templateId) continue;
    if (!found || (surface->isVisible() && !found->isVisible())) found = surface;
  }
  return found;
}

QWidget* ControlWidget(const CWnd& window, int controlId) {
  qt::DialogSurface* surface = qt::SurfaceOf(window);
  return surface ? surface->ControlWidget(controlId) : nullptr;
}

void ClickWidget(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  // A check box 200 wide and 20 high is clicked at (10, 10) instead of its centre (99, 9), which
  // can lie past the end of a short label, where Qt ignores the click.
  QPoint at = widget->rect().center();
  // A check box or radio button takes a click on its box.
  if (dynamic_cast<QCheckBox*>(widget) || dynamic_cast<QRadioButton*>(widget))
    at = QPoint(widget->height() / 2, widget->height() / 2);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  Pump();
}

void ClickControl(const CWnd& window, int controlId) {
  QWidget* widget = ControlWidget(window, controlId);
  ASSERT_NE(widget, nullptr) << "no widget for control " << controlId;
  ClickWidget(widget);
}

// --- Boxes -------------------------------------------------------------------------

BoxAnswers::BoxAnswers() { qApp->installEventFilter(this); }
BoxAnswers::~BoxAnswers() { qApp->removeEventFilter(this); }

void BoxAnswers::Answer(QMessageBox::StandardButton button) { answers_.push_back(button); }

// Also counts boxes whose scripted answer named a button they did not have.
int BoxAnswers::Unscripted() const {
  int count = 0;
  for (const Seen& box : seen_) count += box.scripted ? 0 : 1;
  return count;
}

bool BoxAnswers::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    if (auto* box = dynamic_cast<QMessageBox*>(watched)) {
      // The box may be destroyed before the timer fires; the QPointer is then null and nothing is
      // clicked.
      QPointer<QMessageBox> guard(box);
      // Answered from the box's own loop, once it is up.
      QTimer::singleShot(0, this, [this, guard] {
        if (guard) AnswerBox(guard);
      });
    }
  }
  return QObject::eventFilter(watched, event);
}

void BoxAnswers::AnswerBox(QMessageBox* box) {
  Seen seen;
  seen.caption = box->windowTitle();
  // The box's own text (a text with tabs is shown as a table of its columns).
  seen.text = box->property("zentrelText").isValid() ? box->property("zentrelText").toString() : box->text();
  seen.icon = box->icon();
  for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
  seen.topmost = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  seen.modal = box->windowModality() != Qt::NonModal;
  QAbstractButton* target = nullptr;
  if (!answers_.empty()) {
    // Null when the box lacks that standard button. The answer is used up all the same, so later
    // answers still meet the boxes they were meant for.
    target = box->button(answers_.front());
    answers_.pop_front();
    seen.scripted = target != nullptr;
  }
  // A box without an escape button gets its first button; with no buttons at all value(0) is null
  // and no click follows.
  if (!target) target = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
  // Recorded before the click, which can close the box.
  seen_.push_back(seen);
  if (onBox) onBox(seen);
  if (target) QTest::mouseClick(target, Qt::LeftButton);
}

// --- Windows -----------------------------------------------------------------------

WindowScript::WindowScript() { qApp->installEventFilter(this); }
WindowScript::~WindowScript() { qApp->removeEventFilter(this); }

void WindowScript::WhenShown(uint32_t templateId, std::function<void(qt::DialogSurface&)> action) {
  entries_.push_back(Entry{templateId, {}, std::move(action), {}});
}

void WindowScript::WhenWidgetShown(const QString& objectName, std::function<void(QWidget&)> action) {
  entries_.push_back(Entry{0, objectName, {}, std::move(action)});
}

bool WindowScript::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show) return QObject::eventFilter(watched, event);
  auto* widget = dynamic_cast<QWidget*>(watched);
  if (!widget) return QObject::eventFilter(watched, event);
  auto* surface = dynamic_cast<qt::DialogSurface*>(widget);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // A DialogSurface is matched by template id only and other widgets by object name only, so an
    // entry of one kind never takes a window of the other.
    const bool fits = surface ? (it->onSurface && surface->TemplateId() == it->templateId)
                              : (it->onWidget && widget->isWindow() && widget->objectName() == it->objectName);
    if (!fits) continue;
    // Moved out and erased before it runs, so it serves one window and its action can add new
    // entries. Erasing invalidates the iterator, hence the break below.
    Entry entry = std::move(*it);
    entries_.erase(it);
    QPointer<QWidget> guard(widget);
    QTimer::singleShot(0, this, [entry = std::move(entry), guard] {
      if (!guard) return;
      if (entry.onSurface) {
        if (auto* s = dynamic_cast<qt::DialogSurface*>(guard.data()); s && s->Window()) entry.onSurface(*s);
      } else {
        entry.onWidget(*guard);
      }
    });
    break;
  }
  return QObject::eventFilter(watched, event);
}

// --- Fixture -----------------------------------------------------------------------

void QtHostTest::SetUp() {
  ResetRunState();
  systemRoot = std::make_unique<testing::ScopedSystemRoot>();
  folder = std::make_unique<testing::TempFolder>("zentrel-qt");
  host = std::make_unique<qt::QtHost>();
  SetHost(host.get());
  ResetFrameworkForTesting();
  watchdog = std::make_unique<QTimer>();
  watchdog->setInterval(30000);
  // The timer repeats and counts from SetUp, not from the opening of a dialog.
  QObject::connect(watchdog.get(), &QTimer::timeout, [] {
    ADD_FAILURE() << "a dialog waited 30 s for an answer; cancelling every open one";
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = dynamic_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
      auto* surface = dynamic_cast<qt::DialogSurface*>(widget);
      // A framework dialog is no QDialog, so it is ended through EndDialog, and only if modal.
      if (auto* framework = surface ? dynamic_cast<CDialog*>(surface->Window()) : nullptr;
          framework && framework->IsModal())
        framework->EndDialog(IDCANCEL);
    }
  });
  watchdog->start();
}

void QtHostTest::TearDown() {
  // The watchdog goes first so it cannot fire during the last Pump, which still needs the host.
  // The framework then lets go of the host before it is destroyed.
  watchdog.reset();
  Pump();
  SetHost(nullptr);
  host.reset();
  ResetFrameworkForTesting();
  ResetRunState();
}

}  // namespace zentrel::ui::qttest
