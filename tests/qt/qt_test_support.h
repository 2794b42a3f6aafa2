// What the Qt host's tests share: a fresh run state, system root and folder with the
// Qt host installed; the widgets of framework windows found by template and control
// id; clicks and keys made with QTest on real widgets and then handled by the
// framework; and scripted answers to the boxes and windows that show, so a test never
// waits on a dialog nobody answers.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "support/temp_folder.h"
#include "ui/framework/framework.h"
#include "ui/qt/dialog_surface.h"
#include "ui/qt/qt_window_host.h"

namespace zentrel::ui::qttest {

// Dispatches what waits: Qt's events and the framework's messages, until neither has
// anything left.
void Pump();

// The surface of a live framework window made from the template (the latest shown
// one first), null when none.
qt::DialogSurface* FindSurface(uint32_t templateId);
QWidget* ControlWidget(const CWnd& window, int controlId);
template <typename T>
T* ControlAs(const CWnd& window, int controlId) {
  return dynamic_cast<T*>(ControlWidget(window, controlId));
}

// A left click where the widget takes it (a check box on its box), then the handling.
void ClickWidget(QWidget* widget);
void ClickControl(const CWnd& window, int controlId);

// Boxes that show get the scripted answers in order; a box without one is answered
// by its escape button (or its first) and counted as unscripted.
class BoxAnswers : public QObject {
 public:
  struct Seen {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;  // texts, in order
    bool topmost = false;
    bool modal = false;
    bool scripted = false;
  };
  BoxAnswers();
  ~BoxAnswers() override;
  void Answer(QMessageBox::StandardButton button);
  // Runs before each box is answered (the program's windows as they are then).
  std::function<void(const Seen&)> onBox;
  const std::vector<Seen>& Boxes() const { return seen_; }
  int Unscripted() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AnswerBox(QMessageBox* box);
  std::deque<QMessageBox::StandardButton> answers_;
  std::vector<Seen> seen_;
};

// Runs an action once a framework window of the template shows (queued, so it runs
// inside the modal loop that shows it). Windows nobody scripted for stay.
class WindowScript : public QObject {
 public:
  WindowScript();
  ~WindowScript() override;
  void WhenShown(uint32_t templateId, std::function<void(qt::DialogSurface&)> action);
  // Same for any top-level widget of Qt's own (a file dialog) whose object name fits.
  void WhenWidgetShown(const QString& objectName, std::function<void(QWidget&)> action);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    uint32_t templateId = 0;
    QString objectName;
    std::function<void(qt::DialogSurface&)> onSurface;
    std::function<void(QWidget&)> onWidget;
  };
  std::vector<Entry> entries_;
};

class QtHostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<qt::QtHost> host;
  // A test stuck in a dialog nobody answers fails and the dialog is cancelled.
  std::unique_ptr<QTimer> watchdog;
  std::unique_ptr<testing::ScopedSystemRoot> systemRoot;
  std::unique_ptr<testing::TempFolder> folder;
};

}  // namespace zentrel::ui::qttest
