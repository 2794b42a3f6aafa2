// One Qt widget per kind of framework control. The framework keeps every control's
// state: a widget shows that state and reports what the user does through
// host_input, never changing the state on its own (a check box does not tick itself
// when clicked: the framework's click does, and the widget then shows it).
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "ui/qt/control_link.h"

namespace zentrel::ui::qt {

// The widget of a control, made to show `state`; parent is the dialog's surface.
QWidget* CreateControlWidget(const ControlLink& link, QWidget* parent);

// Shows what every kind shares: enabled, visible, position.
void SyncCommon(QWidget& widget, const CWnd& control);

class PushButtonWidget : public QPushButton, public ControlView {
 public:
  PushButtonWidget(const ControlLink& link, QWidget* parent);
  void Sync(const ControlState& state, ControlChange change, int index) override;

 private:
  ControlLink link_;
};

class CheckBoxWidget : public QCheckBox, public ControlView {
 public:
  CheckBoxWidget(const ControlLink& link, QWidget* parent);
  void Sync(const ControlState& state, ControlChange change, int index) override;

 protected:
  void nextCheckState() override {}  // the framework's click decides

 private:
  ControlLink link_;
};

class RadioButtonWidget : public QRadioButton, public ControlView {
 public:
  RadioButtonWidget(const ControlLink& link, QWidget* parent);
  void Sync(const ControlState& state, ControlChange change, int index) override;

 protected:
  void nextCheckState() override {}

 private:
  ControlLink link_;
};

class GroupBoxWidget : public QGroupBox, public ControlView {
 public:
  explicit GroupBoxWidget(QWidget* parent);
  void Sync(const ControlState& state, ControlChange change, int index) override;
};

// Static texts (with their line breaks, wrapped at word ends) and icons.
class StaticWidget : public QLabel, public ControlView {
 public:
  StaticWidget(const ControlState& state, QWidget* parent);
  void Sync(const ControlState& state, ControlChange change, int index) override;
};

class StaticFrameWidget : public QFrame, public ControlView {
 public:
  StaticFrameWidget(const ControlState& state, QWidget* parent);
  void Sync(const ControlState& state, ControlChange change, int index) override;
};

// An edit the user types into freely; each change goes to the framework.
class EditWidget : public QLineEdit, public ControlView {
 public:
  EditWidget(const ControlLink& link, QWidget* parent);
  void Sync(const ControlState& state, ControlChange change, int index) override;

 protected:
  ControlLink link_;
};

class ProgressBarWidget : public QProgressBar, public ControlView {
 public:
  explicit ProgressBarWidget(QWidget* parent);
  void Sync(const ControlState& state, ControlChange change, int index) override;
};

}  // namespace zentrel::ui::qt
