// Message boxes: caption, text, buttons and icon from the style bits, the topmost
// flag, the answer of the button clicked, and the framework's loop running while the
// box is up.
#include "ui/qt/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "qt_test_support.h"
#include "ui/framework/message_queue.h"

namespace zentrel::ui::qttest {
namespace {

// The mapping of style bits is tested on boxes that are built but not shown, where buttons, icon
// and flags can be read from the object. The answers are tested through platform::MessageBoxA,
// which blocks until the box is closed, so the click, close or timer that ends it is arranged
// beforehand. The last test lets the answer come from a window's timer, which works only if the
// framework's messages are still handled during the wait.
TEST(BuildMessageBoxTest, ButtonsIconAndTopmostFollowTheStyle) {
  struct Case {
    unsigned style;
    std::vector<int> answers;
    QMessageBox::Icon icon;
    bool topmost;
    // Yes/No boxes have no escape button, and AnswerOf is expected to give 0 for it. A lone OK is
    // its own escape button.
    int escape;  // 0: none
    int defaultAnswer;
  };
  const Case cases[] = {
      {MB_OK | MB_ICONWARNING | MB_TOPMOST, {IDOK}, QMessageBox::Warning, true, IDOK, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, {IDOK, IDCANCEL}, QMessageBox::Question, false, IDCANCEL, IDOK},
      {MB_YESNO | MB_ICONQUESTION | MB_TOPMOST, {IDYES, IDNO}, QMessageBox::Question, true, 0, IDYES},
      {MB_YESNOCANCEL | MB_ICONHAND, {IDYES, IDNO, IDCANCEL}, QMessageBox::Critical, false, IDCANCEL, IDYES},
      {MB_OK | MB_ICONINFORMATION, {IDOK}, QMessageBox::Information, false, IDOK, IDOK},
      {MB_OK, {IDOK}, QMessageBox::NoIcon, false, IDOK, IDOK},
      {MB_YESNO | 0x100 /* second button default */, {IDYES, IDNO}, QMessageBox::NoIcon, false, 0, IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto box = qt::BuildMessageBox(nullptr, "Text", "Caption", c.style);
    std::vector<int> answers;
    for (QAbstractButton* button : box->buttons()) answers.push_back(qt::AnswerOf(button));
    // Qt arranges buttons by the platform's habit, so both lists are sorted and the order on
    // screen does not matter.
    std::sort(answers.begin(), answers.end());
    std::vector<int> expected = c.answers;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(answers, expected);
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.topmost);
    EXPECT_EQ(qt::AnswerOf(box->escapeButton()), c.escape);
    EXPECT_EQ(qt::AnswerOf(box->defaultButton()), c.defaultAnswer);
    EXPECT_EQ(box->windowTitle(), "Caption");
    EXPECT_EQ(box->text(), "Text");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
  }
}

// An image's text is shown as it is: markup is not rendered and escape sequences
// reach no terminal, they are characters of the label.
// A short text under a long caption: the box is as wide as the caption needs, so
// that the window manager never cuts it; a wide text keeps the box wider still.
TEST(MessageBoxBuildTest, ABoxIsAtLeastAsWideAsItsCaption) {
  struct Case {
    const char* text;
    const char* caption;
    unsigned style;
  };
  const Case cases[] = {
      {"Program ROM Fail !", "Zentrel Error", MB_OK | MB_ICONWARNING},
      {"Password Check Error !", "Check Password", MB_OK},
      {"OK", "The way back could not be taken: the ROM was restored from the backup", MB_OK | MB_ICONHAND},
  };
  for (const Case& c : cases) {
    auto box = qt::BuildMessageBox(nullptr, c.text, c.caption, c.style);
    box->show();
    QCoreApplication::processEvents();
    EXPECT_GE(box->width(), qt::CaptionWidth(c.caption)) << c.caption;
    EXPECT_GT(qt::CaptionWidth(c.caption), 128) << "the caption's own text counts";
    box->hide();
  }
  auto wide = qt::BuildMessageBox(nullptr, std::string(200, 'W'), "E", MB_OK);
  wide->show();
  QCoreApplication::processEvents();
  EXPECT_GT(wide->width(), qt::CaptionWidth("E"));
}

// An image's text is shown as it is: markup is not rendered and escape sequences
// reach no terminal, they are characters of the label.
TEST(MessageBoxBuildTest, MarkupAndControlCharactersAreShownAsText) {
  const std::string text = "BIOS Version : <b>V1</b><img src=x>\x1b]0;t\x07\x1b[2J\r";
  auto box = qt::BuildMessageBox(nullptr, text, "Caption", MB_OKCANCEL);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  // Comparing the whole string also shows that the control characters, including the final
  // carriage return, were neither dropped nor changed.
  EXPECT_EQ(box->text().toStdString(), text);
}

class MessageBoxTest : public QtHostTest {};

TEST_F(MessageBoxTest, TheButtonClickedIsTheAnswer) {
  struct Case {
    unsigned style;
    QMessageBox::StandardButton click;
    int answer;
  };
  const Case cases[] = {
      {MB_OKCANCEL | MB_ICONQUESTION, QMessageBox::Ok, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, QMessageBox::Cancel, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes, IDYES},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::No, IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // New for each row, so the count of boxes below starts at zero.
    BoxAnswers boxes;
    boxes.Answer(c.click);
    EXPECT_EQ(platform::MessageBoxA(nullptr, "Do you want to update the BIOS?", "Zentrel", c.style), c.answer);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].scripted);
    EXPECT_TRUE(boxes.Boxes()[0].modal);
    EXPECT_EQ(boxes.Boxes()[0].text, "Do you want to update the BIOS?");
  }
}

TEST_F(MessageBoxTest, ClosingABoxAnswersItsEscapeButton) {
  WindowScript script;
  // OK is the only button here and thus the escape button, so closing the window answers IDOK. In
  // the OK/Cancel box below, Escape answers IDCANCEL.
  script.WhenWidgetShown("messageBox", [](QWidget& box) { box.close(); });
  EXPECT_EQ(platform::MessageBoxA(nullptr, "Text", "Zentrel Warning", MB_OK | MB_ICONWARNING), IDOK);
  script.WhenWidgetShown("messageBox", [](QWidget& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_EQ(platform::MessageBoxA(nullptr, "Text", "Zentrel", MB_OKCANCEL), IDCANCEL);
}

TEST_F(MessageBoxTest, TheFrameworkKeepsRunningWhileABoxIsUp) {
  // A timer of a window fires while the box waits for its answer, and the answer
  // comes from that timer's handler.
  static const DialogTemplate source = [] {
    // No controls are needed, just a window to own the timer. The template is static because a
    // local class cannot use an automatic variable of the function around it.
    DialogTemplate d;
    d.id = 903;
    d.size = {100, 40};
    return d;
  }();
  class Ticking : public CDialog {
   public:
    Ticking() : CDialog(source) {
      MapMessage(WM_TIMER, [this](WPARAM, LPARAM) {
        ++ticks;
        // The timer is stopped before the click, so it does not fire again and the count stays at
        // one.
        KillTimer(7);
        // MessageBoxA gives out no pointer to its box, so the handler looks for a visible one
        // among the top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* box = dynamic_cast<QMessageBox*>(w); box && box->isVisible())
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        return LRESULT{0};
      });
    }
    int ticks = 0;
  } window;
  ASSERT_TRUE(window.Create());
  // Set before the box opens, as the next call blocks. If timers stood still during the wait,
  // nothing would click Yes and the call would not return.
  window.SetTimer(7, 10);
  EXPECT_EQ(platform::MessageBoxA(nullptr, "Restart now?", "Zentrel", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(window.ticks, 1);
}

}  // namespace
}  // namespace zentrel::ui::qttest
