// List boxes: lines where the framework puts them, owner-drawn lines painted by the
// list's DrawItem on Qt's painter, the horizontal extent as the scroll range, and the
// user's selection and scrolling back in the framework.
#include "ui/qt/list_box_widget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "qt_test_support.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/painter_dc.h"

namespace zentrel::ui::qttest {
namespace {

// List boxes are tested in both directions: changes made through CListBox are read back from the
// QListWidget, and clicks or scrolling on the Qt widget are read back from CListBox. One dialog
// holds a sorted list of plain text and an owner-drawn list whose DrawItem logs its calls and
// paints colours that can be found again in a grabbed image. The fixture creates and shows that
// dialog before each of its tests. The last test needs no dialog and measures text on a PainterDC
// directly.
constexpr int kSorted = 1006;
constexpr int kDrawn = 1004;

const DialogTemplate& ListsTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 902;
    d.caption = "Lists";
    d.size = {300, 150};
    // The notify style lets selection changes reach the dialog, and without integral height the
    // box keeps its given size instead of shrinking to whole lines. The owner-drawn list adds the
    // strings style, since DrawItem reads its text back with GetText.
    const uint32_t common = style::kListNotify | style::kListNoIntegralHeight | style::kVScroll | style::kBorder;
    d.controls = {
        ctl::Make(ControlKind::ListBox, kSorted, "", Rect::FromXYWH(7, 7, 116, 60), common | style::kListSort),
        ctl::Make(ControlKind::ListBox, kDrawn, "", Rect::FromXYWH(130, 7, 120, 60),
                  common | style::kListOwnerDrawFixed | style::kListHasStrings),
    };
    return d;
  }();
  return t;
}

// Paints each line in a colour of its own and records the calls.
class DrawnList : public CListBox {
 public:
  struct Call {
    int item;
    Rect rect;
  };
  std::vector<Call> calls;
  // The call is logged before the check for a negative index, so a call without a line is recorded
  // too, but paints nothing.
  void DrawItem(DRAWITEMSTRUCT* item) override {
    calls.push_back(Call{item->itemID, item->rcItem});
    if (item->itemID < 0) return;
    item->hDC->FillSolidRect(item->rcItem, RGB(0x20, 0x40, static_cast<uint8_t>(0x60 + item->itemID)));
    item->hDC->SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    // Keeps the text from painting a background of its own over the fill.
    item->hDC->SetBkMode(TRANSPARENT);
    // DrawText takes a pointer to its rectangle, so it is given a copy and rcItem stays as it
    // came.
    Rect r = item->rcItem;
    item->hDC->DrawText(GetText(item->itemID), &r, DT_VCENTER);
  }
};

class ListsDialog : public CDialog {
 public:
  ListsDialog() : CDialog(ListsTemplate()) {
    // Counts the notifications of the sorted list; the drawn list has no handler here.
    MapCommandCode(kSorted, LBN_SELCHANGE, [this] { ++selectionChanges; });
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kSorted, sorted);
    DDX_Control(dx, kDrawn, drawn);
  }
  CListBox sorted;
  DrawnList drawn;
  int selectionChanges = 0;
};

class ListBoxWidgetTest : public QtHostTest {
 protected:
  // The base fixture comes first because the dialog needs the Qt host. A failed Create ends SetUp
  // with a fatal failure, and the test body is then not run.
  void SetUp() override {
    QtHostTest::SetUp();
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOWNORMAL);
    Pump();
  }
  QListWidget* List(int id) { return ControlAs<QListWidget>(dialog, id); }
  // Reads Qt's items rather than the framework's lines, so a comparison shows what the user would
  // see.
  static QStringList Lines(QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
  }
  ListsDialog dialog;
};

// AddString sorts, InsertString does not. Loading goes before Program, -1 appends Programming, and
// 0 puts the file size line first whatever its text. Deleting index 1 then removes the Loading
// line and leaves three.
TEST_F(ListBoxWidgetTest, LinesStandWhereTheFrameworkPutsThem) {
  dialog.sorted.AddString("Program BIOS OK !!!!!!");
  dialog.sorted.AddString("Loading BIOS binary file OK !!!");
  dialog.sorted.InsertString(-1, "Programming.........");  // at the end, unsorted
  dialog.sorted.InsertString(0, "File size is zero !!");
  EXPECT_EQ(Lines(List(kSorted)), (QStringList{"File size is zero !!", "Loading BIOS binary file OK !!!",
                                               "Program BIOS OK !!!!!!", "Programming........."}));
  dialog.sorted.DeleteString(1);
  EXPECT_EQ(List(kSorted)->count(), 3);
  dialog.sorted.ResetContent();
  EXPECT_EQ(List(kSorted)->count(), 0);
}

TEST_F(ListBoxWidgetTest, TheSelectedLineIsShownAndBroughtIntoView) {
  for (int i = 0; i < 30; ++i) dialog.sorted.InsertString(-1, "line " + std::to_string(100 + i));
  dialog.sorted.SetCurSel(29);
  Pump();
  QListWidget* list = List(kSorted);
  EXPECT_EQ(list->currentRow(), 29);
  const QRect last = list->visualItemRect(list->item(29));
  // The whole row has to be inside the view; a row cut off at the lower edge would fail.
  EXPECT_TRUE(list->viewport()->rect().contains(last)) << "row 29 at " << last.y();
  // The framework knows the first line in view.
  EXPECT_EQ(dialog.sorted.GetTopIndex(), list->verticalScrollBar()->value());
  EXPECT_GT(dialog.sorted.GetTopIndex(), 0);
}

TEST_F(ListBoxWidgetTest, TheUsersSelectionAndScrollingReachTheFramework) {
  for (int i = 0; i < 30; ++i) dialog.sorted.InsertString(-1, "line " + std::to_string(100 + i));
  QListWidget* list = List(kSorted);
  const QRect second = list->visualItemRect(list->item(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
  Pump();
  EXPECT_EQ(dialog.sorted.GetCurSel(), 1);
  // One click must give exactly one notification, without an echo when the selection is carried
  // between Qt and the framework.
  EXPECT_EQ(dialog.selectionChanges, 1);
  list->verticalScrollBar()->setValue(7);
  Pump();
  EXPECT_EQ(dialog.sorted.GetTopIndex(), 7);
  // The framework's own scrolling shows.
  dialog.sorted.SetTopIndex(3);
  // There is no pump before this check: the framework's scrolling has to show at once.
  EXPECT_EQ(list->verticalScrollBar()->value(), 3);
}

TEST_F(ListBoxWidgetTest, TheHorizontalExtentIsTheRangeTheViewScrollsOver) {
  QListWidget* list = List(kDrawn);
  // Enough lines for the vertical bar, which narrows the view.
  for (int i = 0; i < 30; ++i) dialog.drawn.AddString("line " + std::to_string(i));
  Pump();
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
  // The range is the extent less the visible width: with a view 200 wide, an extent of 350 leaves
  // 150 to scroll. The width is read after the pump, when the vertical bar has already taken its
  // share.
  dialog.drawn.SetHorizontalExtent(list->viewport()->width() + 150);
  Pump();
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 150);
  dialog.drawn.SetHorizontalExtent(0);
  Pump();
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ListBoxWidgetTest, OwnerDrawnLinesArePaintedByTheListsDrawItem) {
  dialog.drawn.AddString("BIOS Version : 1.06");
  dialog.drawn.AddString("Release Date : 2024/01/02");
  Pump();
  QListWidget* list = List(kDrawn);
  // Grabbing renders the view at once, which makes sure DrawItem has run for the visible lines.
  const QImage image = list->viewport()->grab().toImage();
  ASSERT_GE(dialog.drawn.calls.size(), 2u);
  const int lineHeight = qt::BaseUnitsOf(list->font()).y;
  for (int item = 0; item < 2; ++item) {
    SCOPED_TRACE(item);
    // A line may be painted more than once, so the first call for it is searched for instead of
    // relying on positions in the log.
    const auto call = std::find_if(dialog.drawn.calls.begin(), dialog.drawn.calls.end(),
                                   [item](const DrawnList::Call& c) { return c.item == item; });
    ASSERT_NE(call, dialog.drawn.calls.end());
    EXPECT_EQ(call->rect.Height(), lineHeight);
    EXPECT_GE(call->rect.Width(), list->viewport()->width());
    // The line's background is the colour DrawItem gave it, across the whole row.
    const QColor edge = image.pixelColor(image.width() - 2, call->rect.top + 1);
    EXPECT_EQ(edge, QColor(0x20, 0x40, 0x60 + item));
  }
}

TEST_F(ListBoxWidgetTest, AClickAnywhereOnAnOwnerDrawnLineSelectsIt) {
  dialog.drawn.AddString("BIOS Version : 1.06");
  dialog.drawn.AddString("Release Date : 2024/01/02");
  Pump();
  QListWidget* list = List(kDrawn);
  const int lineHeight = qt::BaseUnitsOf(list->font()).y;
  // The point is three pixels from the right edge, beyond the text, and one and a half lines down:
  // with a height of 13 that is y 19, inside the second row from 13 to 26.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(list->viewport()->width() - 3, lineHeight + lineHeight / 2));
  Pump();
  EXPECT_EQ(dialog.drawn.GetCurSel(), 1);
}

TEST(PainterDCTest, DrawTextFormatsAndMeasuring) {
  struct Case {
    UINT format;
    int flags;
  };
  // Vertical centring counts only together with the single-line flag, as in Win32, so DT_VCENTER
  // alone stays at the top. Mnemonics are on unless DT_NOPREFIX turns them off.
  const Case cases[] = {
      {DT_VCENTER, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic},
      {DT_VCENTER | DT_SINGLELINE, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic},
      {DT_CENTER | DT_NOPREFIX, Qt::AlignHCenter | Qt::AlignTop},
      {qt::kDrawRight | qt::kDrawWordBreak | DT_NOPREFIX, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap},
  };
  for (const Case& c : cases) EXPECT_EQ(qt::TextFlagsOf(c.format), c.flags) << c.format;
  const QFont font = qt::DialogFont("MS Sans Serif", 8);
  // Measuring needs the font but no painter, hence the null.
  qt::PainterDC measuring(nullptr, font);
  const Size one = measuring.GetTextExtent("Loading");
  const Size two = measuring.GetTextExtent("Loading BIOS binary file OK !!!");
  EXPECT_GT(one.cx, 0);
  EXPECT_GT(two.cx, one.cx);
  EXPECT_EQ(one.cy, QFontMetrics(font).height());
  // Two lines are drawn as two lines.
  Rect area = Rect::FromXYWH(0, 0, 400, 100);
  const int single = measuring.DrawText("one", &area, DT_VCENTER);
  const int dual = measuring.DrawText("one\ntwo", &area, DT_VCENTER);
  // DrawText returns the height of the text, and without the single-line flag the line break
  // counts.
  EXPECT_EQ(dual, 2 * single);
}

}  // namespace
}  // namespace zentrel::ui::qttest
