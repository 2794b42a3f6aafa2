#include "ui/qt/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QPointer>
#include <QSpacerItem>

#include "platform/win32api/message_box.h"
#include "ui/framework/host.h"
#include "ui/framework/message_queue.h"
#include "ui/framework/tabbed_text.h"
#include "ui/qt/bring_to_front.h"
#include "ui/qt/qt_text.h"

namespace zentrel::ui::qt {
namespace {

constexpr unsigned kDefaultButtonMask = 0x300;  // MB_DEFBUTTON2 (0x100), MB_DEFBUTTON3 (0x200)
constexpr const char* kAnswerProperty = "zentrelAnswer";
constexpr const char* kPlainTextProperty = "zentrelText";

QMessageBox::StandardButton StandardButtonOf(int answer) {
  switch (answer) {
    case platform::IDOK: return QMessageBox::Ok;
    case platform::IDCANCEL: return QMessageBox::Cancel;
    case platform::IDYES: return QMessageBox::Yes;
    case platform::IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

QMessageBox::Icon IconOf(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// A text with tabs as a table of its columns (the label's own tab stops would put the
// columns wherever 80 pixels fall).
QString ColumnsAsHtml(std::string_view text) {
  QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
  for (const std::vector<std::string>& cells : TabbedColumns(text)) {
    html += QStringLiteral("<tr>");
    for (size_t c = 0; c < cells.size(); ++c) {
      // Escaping has to come before the spaces are replaced, or the ampersand of each non-breaking
      // space entity would be escaped itself.
      QString cell = ToQString(cells[c]).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
      if (cell.isEmpty()) cell = QStringLiteral("&nbsp;");
      const bool last = c + 1 == cells.size();
      // A line of one cell spans two columns, so a long heading does not widen the first one. The
      // cell goes in last: a %1 in its text is then not taken for a place to fill.
      html += QStringLiteral("<td%1%2>%3</td>")
                  .arg(last && cells.size() == 1 ? QStringLiteral(" colspan=\"2\"") : QString())
                  .arg(last ? QString() : QStringLiteral(" style=\"padding-right: 12px\""))
                  .arg(cell);
    }
    html += QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}

}  // namespace

int CaptionWidth(std::string_view caption) {
  // Window managers set titles in a bold face of about the interface's size, beside a
  // window icon and up to three buttons.
  constexpr int kTitleBarFurniture = 4 * 32;
  QFont title = QApplication::font();
  title.setBold(true);
  return QFontMetrics(title).horizontalAdvance(ToQString(caption)) + kTitleBarFurniture;
}

namespace {

void KeepCaptionWhole(QMessageBox& box, std::string_view caption) {
  // A box sizes itself to its text and buttons alone: a short text would cut its
  // caption. A spacer row across its grid holds it as wide as the caption.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  grid->addItem(new QSpacerItem(CaptionWidth(caption), 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(),
                0, 1, grid->columnCount());
}

}  // namespace

std::unique_ptr<QMessageBox> BuildMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                                             unsigned style) {
  const BoxDescription description = DescribeBox(style);
  auto box = std::make_unique<QMessageBox>(owner);
  box->setObjectName(QStringLiteral("messageBox"));
  box->setProperty(kPlainTextProperty, ToQString(text));
  box->setWindowTitle(ToQString(caption));
  if (text.find('\t') == std::string_view::npos) {
    box->setTextFormat(Qt::PlainText);
    box->setText(ToQString(text));
  } else {
    box->setTextFormat(Qt::RichText);
    box->setText(ColumnsAsHtml(text));
  }
  box->setIcon(IconOf(description.icon));
  box->setWindowModality(Qt::ApplicationModal);
  if (description.topmost) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  std::vector<QAbstractButton*> buttons;
  for (int answer : description.buttons) {
    QAbstractButton* button = box->addButton(StandardButtonOf(answer));
    button->setProperty(kAnswerProperty, answer);
    buttons.push_back(button);
  }
  // The first button is the default unless the style names another.
  const size_t defaultIndex = (style & kDefaultButtonMask) >> 8;
  if (defaultIndex < buttons.size()) box->setDefaultButton(static_cast<QPushButton*>(buttons[defaultIndex]));
  // Escape and the close box answer Cancel where there is one, OK in a box with OK
  // alone; a Yes/No box cannot be closed without an answer.
  QAbstractButton* escape = nullptr;
  for (QAbstractButton* button : buttons)
    if (AnswerOf(button) == platform::IDCANCEL) escape = button;
  if (!escape && buttons.size() == 1 && AnswerOf(buttons[0]) == platform::IDOK) escape = buttons[0];
  box->setEscapeButton(escape);
  KeepCaptionWhole(*box, caption);
  return box;
}

// 0 means no answer: it comes back for a null button and for one without the property.
int AnswerOf(const QAbstractButton* button) {
  return button ? button->property(kAnswerProperty).toInt() : 0;
}

int RunMessageBox(QWidget* owner, std::string_view text, std::string_view caption, unsigned style) {
  std::unique_ptr<QMessageBox> built = BuildMessageBox(owner, text, caption, style);
  // The owner's window may go while the box is up, and its children with it.
  QPointer<QMessageBox> box(built.release());
  bool answered = false;
  int answer = 0;
  QObject::connect(box, &QMessageBox::finished, box, [&] {
    answered = true;
    answer = AnswerOf(box->clickedButton());
    if (answer == 0) answer = AnswerOf(box->escapeButton());
  });
  box->show();
  BringToFront(*box);
  // A run asked to end takes the box's safe answer.
  RunMessageLoopUntil([&] { return answered || box.isNull() || RunAskedToEnd(); });
  if (box) {
    box->hide();
    delete box.data();
  }
  return answer != 0 ? answer : platform::SafeAnswer(style);
}

}  // namespace zentrel::ui::qt
