// The Help box's usage text lays its switches and their descriptions out in two
// columns: every description starts at one place, right of the widest switch, whatever
// the tabs before it (the label's own tab stops would put some at a third column and
// let a long switch touch its text).
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <optional>

#include "records/string_table.h"
#include "qt_test_support.h"
#include "ui/framework/tabbed_text.h"
#include "ui/qt/message_box.h"

namespace zentrel::ui::qttest {
namespace {

TEST(HelpBoxTest, TheDescriptionsOfTheUsageStartInOneColumnRightOfEverySwitch) {
  const std::string usage = LoadStringResource(strings::kUsage);
  auto box = qt::BuildMessageBox(nullptr, usage, "Zentrel", MB_OK | MB_ICONINFORMATION);
  auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  ASSERT_NE(label, nullptr);
  QTextDocument document;
  document.setDefaultFont(label->font());
  document.setHtml(label->text());
  QTextTable* table = nullptr;
  for (QTextFrame* frame : document.rootFrame()->childFrames())
    if ((table = qobject_cast<QTextTable*>(frame))) break;
  ASSERT_NE(table, nullptr) << label->text().toStdString();

  const std::vector<std::vector<std::string>> lines = TabbedColumns(usage);
  ASSERT_EQ(table->rows(), static_cast<int>(lines.size()));
  const QFontMetrics metrics(label->font());
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  std::optional<qreal> column;
  int described = 0;
  qreal widestSwitch = 0;
  for (int row = 0; row < table->rows(); ++row) {
    if (lines[static_cast<size_t>(row)].size() < 2) continue;
    ++described;
    const QTextTableCell first = table->cellAt(row, 0);
    const QTextTableCell second = table->cellAt(row, 1);
    const qreal x = layout->blockBoundingRect(second.firstCursorPosition().block()).left();
    const qreal firstLeft = layout->blockBoundingRect(first.firstCursorPosition().block()).left();
    widestSwitch = std::max(widestSwitch,
                            firstLeft + metrics.horizontalAdvance(QString::fromStdString(lines[row][0])));
    if (!column) column = x;
    EXPECT_NEAR(x, *column, 0.5) << lines[row][1];
  }
  EXPECT_GE(described, 13);
  ASSERT_TRUE(column);
  // A gap between the widest switch and its text.
  EXPECT_GE(*column - widestSwitch, metrics.horizontalAdvance(QLatin1Char(' '))) << "switches touch their text";
}

TEST(HelpBoxTest, TextWithoutTabsStaysPlain) {
  auto box = qt::BuildMessageBox(nullptr, "Program ROM Fail !", "Zentrel Error", MB_OK);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text(), QStringLiteral("Program ROM Fail !"));
}

// On the terminal the same columns are blanks, for a font of equal widths.
TEST(TabbedTextTest, ColumnsLineUpWithBlanks) {
  struct Case {
    const char* text;
    const char* aligned;
  };
  const Case cases[] = {
      {"  /?\t\tShow\n  /kall\tKeep All\n  /wb\tClear", "  /?     Show\n  /kall  Keep All\n  /wb    Clear"},
      {"Usage:\n\n /f:BINFile\tName\n\tThe default", "Usage:\n\n /f:BINFile  Name\n             The default"},
      {"no tabs at all\n", "no tabs at all\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(AlignTabbedText(c.text), c.aligned) << c.text;
}

}  // namespace
}  // namespace zentrel::ui::qttest
