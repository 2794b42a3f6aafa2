#include "ui/qt/control_widgets.h"

#include <algorithm>

#include "ui/framework/dialog.h"
#include "ui/framework/window_messages.h"
#include "ui/qt/control_style.h"
#include "ui/qt/framework_images.h"
#include "ui/qt/list_box_widget.h"
#include "ui/qt/password_line_edit.h"
#include "ui/qt/qt_text.h"

namespace zentrel::ui::qt {
namespace {

bool IsCheckOrRadio(ControlKind kind) {
  return kind == ControlKind::CheckBox || kind == ControlKind::AutoCheckBox || kind == ControlKind::RadioButton ||
         kind == ControlKind::AutoRadioButton;
}

// A change that asks for everything the kind shows.
bool Whole(ControlChange change) { return change == ControlChange::Style || change == ControlChange::Redraw; }

// Without the tab stop style a control is passed over by Tab but still takes focus from a click.
Qt::FocusPolicy FocusOf(const ControlState& state) {
  return (state.style & style::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
}

Qt::CheckState CheckOf(int check) {
  switch (check) {
    case BST_CHECKED: return Qt::Checked;
    case BST_INDETERMINATE: return Qt::PartiallyChecked;
    default: return Qt::Unchecked;
  }
}

void ClickOf(const ControlLink& link) {
  if (CWnd* control = link.Control()) host_input::Click(*control);
}

// Under a dialog the current default ID decides, whatever the button's kind, and an ID of 0 marks
// no button. With a default ID of 5, a DefaultButton whose ID is 1 is not marked. The kind counts
// only when no dialog parent is found.
bool IsDefaultButton(const ControlState& state, const CWnd* control) {
  const auto* dialog = control ? dynamic_cast<const CDialog*>(control->GetParent()) : nullptr;
  if (dialog) return dialog->GetDefID() != 0 && static_cast<int>(dialog->GetDefID()) == state.id;
  return state.kind == ControlKind::DefaultButton;
}

}  // namespace

void SyncCommon(QWidget& widget, const CWnd& control) {
  const ControlState* state = control.State();
  if (!state) return;
  widget.setEnabled(!(state->style & style::kDisabled));
  const Rect r = control.WindowRect();
  if (state->kind == ControlKind::Icon) {
    // An icon static takes the size of its icon, whatever the template says.
    widget.setGeometry(r.left, r.top, widget.sizeHint().width(), widget.sizeHint().height());
  } else if (IsCheckOrRadio(state->kind) && control.GetParent()) {
    // A box's label is never cut: where this desktop's font is wider than the template
    // allowed for, the box reaches as far as its text, within its window.
    const int room = control.GetParent()->WindowRect().Width() - r.left;
    const int width = std::max(r.Width(), std::min(widget.sizeHint().width(), room));
    widget.setGeometry(r.left, r.top, width, r.Height());
  } else {
    widget.setGeometry(r.left, r.top, r.Width(), r.Height());
  }
  widget.setVisible((state->style & style::kVisible) != 0);
}

PushButtonWidget::PushButtonWidget(const ControlLink& link, QWidget* parent) : QPushButton(parent), link_(link) {
  // Keeps Qt from moving the default mark along with the focus; Sync alone sets it.
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] { ClickOf(link_); });
}

void PushButtonWidget::Sync(const ControlState& state, ControlChange change, int) {
  if (Whole(change) || change == ControlChange::Text) setText(ToQString(state.text));
  if (Whole(change) || change == ControlChange::DefaultButton) setDefault(IsDefaultButton(state, link_.Control()));
  if (Whole(change)) setFocusPolicy(FocusOf(state));
}

CheckBoxWidget::CheckBoxWidget(const ControlLink& link, QWidget* parent) : QCheckBox(parent), link_(link) {
  setStyle(CheckControlStyle());
  connect(this, &QCheckBox::clicked, this, [this] { ClickOf(link_); });
}

void CheckBoxWidget::Sync(const ControlState& state, ControlChange change, int) {
  if (Whole(change) || change == ControlChange::Text) setText(ToQString(state.text));
  if (Whole(change) || change == ControlChange::Check) {
    // BST_INDETERMINATE gives tristate and a partial tick. A later BST_CHECKED has to switch
    // tristate off here, since setCheckState turns it on for a partial tick but does not turn it
    // off again.
    setTristate(state.check == BST_INDETERMINATE);
    setCheckState(CheckOf(state.check));
  }
  if (Whole(change)) setFocusPolicy(FocusOf(state));
}

RadioButtonWidget::RadioButtonWidget(const ControlLink& link, QWidget* parent) : QRadioButton(parent), link_(link) {
  setStyle(CheckControlStyle());
  // The framework unchecks the group's other buttons.
  setAutoExclusive(false);
  connect(this, &QRadioButton::clicked, this, [this] { ClickOf(link_); });
}

void RadioButtonWidget::Sync(const ControlState& state, ControlChange change, int) {
  if (Whole(change) || change == ControlChange::Text) setText(ToQString(state.text));
  // Unchecking works only because autoExclusive is off: Qt refuses to uncheck the checked button
  // of an exclusive group.
  if (Whole(change) || change == ControlChange::Check) setChecked(state.check == BST_CHECKED);
  if (Whole(change)) setFocusPolicy(FocusOf(state));
}

GroupBoxWidget::GroupBoxWidget(QWidget* parent) : QGroupBox(parent) {
  // Only a frame: the controls it frames are its siblings and take the clicks.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void GroupBoxWidget::Sync(const ControlState& state, ControlChange change, int) {
  if (Whole(change) || change == ControlChange::Text) setTitle(ToQString(state.text));
}

StaticWidget::StaticWidget(const ControlState& state, QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // QLabel would otherwise guess the format, and a text that looks like markup would be rendered
  // as rich text.
  setTextFormat(Qt::PlainText);
  setWordWrap(state.kind == ControlKind::StaticText);
  setFocusPolicy(Qt::NoFocus);
  if (state.style & style::kStaticThinBorder) setFrameStyle(QFrame::Box | QFrame::Plain);
}

void StaticWidget::Sync(const ControlState& state, ControlChange change, int) {
  // A QLabel holds either a text or a pixmap, so an icon returns before setText could replace its
  // image.
  if (state.kind == ControlKind::Icon) {
    if (Whole(change)) {
      const QImage image = IconImageOf(state.source ? state.source->iconResource : 0);
      setPixmap(QPixmap::fromImage(image));
    }
    return;
  }
  if (Whole(change) || change == ControlChange::Text) setText(WithoutMnemonics(ToQString(state.text)));
}

StaticFrameWidget::StaticFrameWidget(const ControlState&, QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Box | QFrame::Sunken);
  setFocusPolicy(Qt::NoFocus);
}

// Nothing to copy: the frame's look is fixed in the constructor, and SyncCommon handles its place,
// visibility and enabled state.
void StaticFrameWidget::Sync(const ControlState&, ControlChange, int) {}

EditWidget::EditWidget(const ControlLink& link, QWidget* parent) : QLineEdit(parent), link_(link) {
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (CWnd* control = link_.Control()) host_input::SetEditText(*control, ToStdString(text));
  });
}

void EditWidget::Sync(const ControlState& state, ControlChange change, int) {
  if (Whole(change)) {
    setFrame((state.style & style::kBorder) != 0);
    setReadOnly((state.style & style::kEditReadOnly) != 0);
    setFocusPolicy(FocusOf(state));
  }
  if (Whole(change) || change == ControlChange::Text) {
    const QString text = ToQString(state.text);
    // setText moves the cursor to the end and clears the undo history, so a text that is already
    // shown is left alone. Otherwise typing in the middle would lose its place if the same text
    // came back through Sync.
    if (text != this->text()) setText(text);
  }
}

ProgressBarWidget::ProgressBarWidget(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setFocusPolicy(Qt::NoFocus);
}

void ProgressBarWidget::Sync(const ControlState& state, ControlChange change, int) {
  // An empty range shows an empty bar (Qt would animate a busy one).
  const bool empty = state.rangeMax <= state.rangeMin;
  if (Whole(change) || change == ControlChange::ProgressRange) {
    if (empty)
      setRange(0, 1);
    else
      setRange(state.rangeMin, state.rangeMax);
  }
  // Follows the range because Qt ignores a value outside the current one, and runs on range
  // changes too because setRange may reset the value. A range of 0 to 200 at position 50 fills a
  // quarter; 5 to 5 becomes 0 to 1 with value 0.
  if (Whole(change) || change == ControlChange::ProgressRange || change == ControlChange::ProgressPosition ||
      change == ControlChange::ProgressStep)
    setValue(empty ? 0 : state.position);
}

// Needs a non-null link.state. The widgets defined here start without text, check mark or
// position, so the caller must run Sync and then SyncCommon on the result.
QWidget* CreateControlWidget(const ControlLink& link, QWidget* parent) {
  const ControlState& state = *link.state;
  QWidget* widget = nullptr;
  // A new ControlKind needs a case here, since widget starts as null and is used right after the
  // switch.
  switch (state.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultButton: widget = new PushButtonWidget(link, parent); break;
    case ControlKind::CheckBox:
    case ControlKind::AutoCheckBox: widget = new CheckBoxWidget(link, parent); break;
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton: widget = new RadioButtonWidget(link, parent); break;
    case ControlKind::GroupBox: widget = new GroupBoxWidget(parent); break;
    case ControlKind::StaticText:
    case ControlKind::Icon: widget = new StaticWidget(state, parent); break;
    case ControlKind::StaticFrame: widget = new StaticFrameWidget(state, parent); break;
    case ControlKind::Edit:
      widget = (state.style & style::kEditPassword) ? new PasswordLineEdit(link, parent) : new EditWidget(link, parent);
      break;
    case ControlKind::ListBox: widget = new ListBoxWidget(link, parent); break;
    case ControlKind::ProgressBar: widget = new ProgressBarWidget(parent); break;
  }
  // The ID goes into both the object name and a property, so ID 7 can be found as control_7.
  widget->setObjectName(QStringLiteral("control_%1").arg(state.id));
  widget->setProperty("zentrelControlId", state.id);
  return widget;
}

}  // namespace zentrel::ui::qt
