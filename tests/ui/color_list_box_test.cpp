// The status list box: line records with their colours and their ownership, the
// horizontal extent, the sorted status list's idioms and the owner drawing.
#include "ui/pages/color_list_box.h"

#include <gtest/gtest.h>

#include "records/page_context.h"
#include "records/run_state.h"
#include "support/test_host.h"

namespace zentrel::ui {
namespace {

// Exercises the list box through a small dialog that holds two of them, one sorted and one
// owner-drawn. Creating the dialog ties the list objects to their controls; after that the tests
// add, insert and remove lines and read the result back from the list, from the host that stands
// in for the window system, or from a recording of what was painted. Each line carries a heap
// record with its colours, and ColorLine keeps program-wide counts of these records. Tests of
// ownership therefore compare those counts with values taken beforehand, not with fixed numbers.
constexpr int kInfoList = 1004;
constexpr int kStatusList = 1006;
constexpr uint32_t kListsTemplate = 129;

const DialogTemplate& ListsTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = kListsTemplate;
    d.caption = "General Page";
    d.size = {350, 230};
    const uint32_t common = style::kListNotify | style::kListNoIntegralHeight | style::kVScroll | style::kBorder;
    // Only the status list sorts and only the info list is owner-drawn, so tests of order use the
    // first and tests of painting the second. An owner-drawn list keeps its texts only with
    // kListHasStrings; without it GetText would not return them.
    d.controls = {
        ctl::Make(ControlKind::ListBox, kInfoList, "", Rect::FromXYWH(156, 20, 178, 86),
                  common | style::kListOwnerDrawFixed | style::kListHasStrings),
        // 126 dialog units high: 204 pixels, 15 lines of 13 pixels in view.
        ctl::Make(ControlKind::ListBox, kStatusList, "", Rect::FromXYWH(13, 94, 116, 126), common | style::kListSort),
    };
    return d;
  }();
  return t;
}

class ListsDialog : public CDialog {
 public:
  ListsDialog() : CDialog(ListsTemplate()) {}
  // Binds both list objects to their controls by id. Lines added to an object before this runs are
  // held by the object and reach the control when it is bound.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kStatusList, status);
    DDX_Control(dx, kInfoList, info);
  }
  // As members, both lists are destroyed before the CDialog base, info first. A dialog deleted
  // with its window still open therefore loses its list objects before the base destructor runs.
  CColorListBox status;
  CColorListBox info;
};

class ColorListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    // With one fixed width for each character, an extent is simply the length times 6.
    host.SetCharWidth(6);
    // The count spans the whole program, so a test can only ask that it returns to this value.
    aliveBefore = ColorLine::Alive();
  }
  void TearDown() override { ResetRunState(); }
  std::vector<std::string> Lines(const CListBox& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.GetCount(); ++i) lines.push_back(list.GetText(i));
    return lines;
  }
  TestHost host;
  int aliveBefore = 0;
};

TEST_F(ColorListBoxTest, InsertAtZeroPutsALineFirstInTheSortedList) {
  ListsDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.status.AddLine("b line");
  dialog.status.AddLine("a line");  // sorted in before "b"
  EXPECT_EQ(Lines(dialog.status), (std::vector<std::string>{"a line", "b line"}));
  // An explicit index bypasses the sorting: "z first" stays at 0 although it sorts last. With
  // three lines present, -1 appends at index 3, and 9 lies beyond the four lines then held, so it
  // is refused and the count stays 4.
  EXPECT_EQ(dialog.status.InsertLine(0, "z first"), 0);
  EXPECT_EQ(dialog.status.InsertLine(-1, "c last"), 3);
  EXPECT_EQ(Lines(dialog.status), (std::vector<std::string>{"z first", "a line", "b line", "c last"}));
  EXPECT_EQ(dialog.status.InsertLine(9, "nowhere"), LB_ERR);
  EXPECT_EQ(dialog.status.GetCount(), 4);
}

TEST_F(ColorListBoxTest, AppendedLinesAreSelectedAndScrolledIntoView) {
  ListsDialog dialog;
  ASSERT_TRUE(dialog.Create());
  for (int i = 0; i < 20; ++i) AppendAndSelect(dialog.status, "Line " + std::to_string(100 + i));
  EXPECT_EQ(dialog.status.GetCount(), 20);
  EXPECT_EQ(dialog.status.GetCurSel(), 19);
  EXPECT_EQ(dialog.status.GetText(19), "Line 119");
  EXPECT_EQ(dialog.status.GetTopIndex(), 20 - 15);
  // The host saw every line go in, in order.
  ASSERT_EQ(host.LinesAdded(kStatusList).size(), 20u);
  EXPECT_EQ(host.LinesAdded(kStatusList).back(), "Line 119");
}

TEST_F(ColorListBoxTest, InsertAtTopLeavesTheSelectionOnItsLine) {
  ListsDialog dialog;
  ASSERT_TRUE(dialog.Create());
  for (int i = 0; i < 20; ++i) AppendAndSelect(dialog.status, "Line " + std::to_string(100 + i));
  const int top = dialog.status.GetTopIndex();
  InsertAtTop(dialog.status, "File size is zero !!");
  EXPECT_EQ(dialog.status.GetText(top), "File size is zero !!");
  EXPECT_EQ(dialog.status.GetText(dialog.status.GetCurSel()), "Line 119");
  EXPECT_EQ(dialog.status.GetTopIndex(), top);
}

TEST_F(ColorListBoxTest, TheExtentGrowsToTheWidestTextAndNeverShrinks) {
  ListsDialog dialog;
  ASSERT_TRUE(dialog.Create());
  struct Step {
    std::string text;  // empty: clear the list
    int extent;
  };
  // At 6 pixels a character, "abc" gives 18 and "abcdef" 36. The shorter "a" (6) and "ab" (12)
  // change nothing, and clearing the list does not bring the extent back down either.
  const std::vector<Step> steps{{"abc", 18}, {"a", 18}, {"abcdef", 36}, {"", 36}, {"ab", 36}};
  for (const Step& step : steps) {
    if (step.text.empty())
      dialog.info.ResetContent();
    else
      dialog.info.AddLine(step.text);
    EXPECT_EQ(dialog.info.GetHorizontalExtent(), step.extent) << step.text;
  }
}

TEST_F(ColorListBoxTest, EveryRecordIsDestroyedExactlyOnce) {
  enum class End { ResetThenDestroyThenDelete, DestroyThenDelete, DeleteWithWindow, DeleteOneLine, NoWindow };
  for (End end : {End::ResetThenDestroyThenDelete, End::DestroyThenDelete, End::DeleteWithWindow, End::DeleteOneLine,
                  End::NoWindow}) {
    const int alive = ColorLine::Alive();
    const int destroyed = ColorLine::Destroyed();
    {
      auto dialog = std::make_unique<ListsDialog>();
      if (end != End::NoWindow) { ASSERT_TRUE(dialog->Create()); }
      for (const char* text : {"one", "two", "three"}) dialog->info.AddLine(text);
      EXPECT_EQ(ColorLine::Alive(), alive + 3);
      switch (end) {
        case End::ResetThenDestroyThenDelete:
          dialog->info.ResetContent();
          EXPECT_EQ(ColorLine::Destroyed(), destroyed + 3);
          dialog->DestroyWindow();
          break;
        case End::DestroyThenDelete:
          dialog->DestroyWindow();
          EXPECT_EQ(ColorLine::Destroyed(), destroyed + 3);
          EXPECT_EQ(dialog->info.OwnedRecordCount(), 0u);
          break;
        case End::DeleteOneLine:
          dialog->info.DeleteString(1);
          EXPECT_EQ(ColorLine::Destroyed(), destroyed + 1);
          EXPECT_EQ(dialog->info.OwnedRecordCount(), 2u);
          break;
        case End::NoWindow:
          dialog->info.ResetContent();
          EXPECT_EQ(ColorLine::Destroyed(), destroyed + 3);
          dialog->info.AddLine("again");
          break;
        case End::DeleteWithWindow: break;
      }
    }
    EXPECT_EQ(ColorLine::Alive(), alive) << static_cast<int>(end);
    const int added = end == End::NoWindow ? 4 : 3;
    EXPECT_EQ(ColorLine::Destroyed(), destroyed + added) << static_cast<int>(end);
  }
}

TEST_F(ColorListBoxTest, RecordsTakeTheSystemColoursOfTheMomentTheLineIsAdded) {
  ListsDialog dialog;
  ASSERT_TRUE(dialog.Create());
  host.SetSysColor(COLOR_WINDOWTEXT, RGB(1, 2, 3));
  host.SetSysColor(COLOR_WINDOW, RGB(200, 201, 202));
  dialog.info.AddLine("first");
  host.SetSysColor(COLOR_WINDOWTEXT, RGB(9, 9, 9));
  dialog.info.AddLine("second");
  // The item data is the address of the line's record. The list owns the record, so these pointers
  // hold only while the lines stay in the list.
  const auto* first = reinterpret_cast<const ColorLine*>(dialog.info.GetItemData(0));
  const auto* second = reinterpret_cast<const ColorLine*>(dialog.info.GetItemData(1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->textColor, RGB(1, 2, 3));
  EXPECT_EQ(first->backgroundColor, RGB(200, 201, 202));
  EXPECT_EQ(second->textColor, RGB(9, 9, 9));
}

TEST_F(ColorListBoxTest, DrawItemPaintsTheLineInItsColoursAndRestoresTheContext) {
  ListsDialog dialog;
  ASSERT_TRUE(dialog.Create());
  host.SetSysColor(COLOR_WINDOWTEXT, RGB(1, 2, 3));
  host.SetSysColor(COLOR_WINDOW, RGB(250, 250, 240));
  dialog.info.AddLine(" BIOS Vendor      :  Corvane");
  // Item 0 is given the rectangle of a second row, so drawing has to use the rectangle it is
  // handed and not work one out from the index.
  const Rect item = Rect::FromXYWH(0, 13, 200, 13);
  RecordingDC dc = host.PaintItem(*dialog.info.GetSafeHwnd(), 0, 0, item);
  ASSERT_EQ(dc.fills.size(), 1u);
  EXPECT_EQ(dc.fills[0].rect, item);
  EXPECT_EQ(dc.fills[0].color, RGB(250, 250, 240));
  ASSERT_EQ(dc.texts.size(), 1u);
  EXPECT_EQ(dc.texts[0].text, " BIOS Vendor      :  Corvane");
  EXPECT_EQ(dc.texts[0].rect, item);
  // Compared as a whole, so one flag more or less fails the test.
  EXPECT_EQ(dc.texts[0].format, DT_VCENTER);
  EXPECT_EQ(dc.texts[0].textColor, RGB(1, 2, 3));
  EXPECT_EQ(dc.texts[0].bkMode, TRANSPARENT);
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);        // restored
  EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
  // An empty list's item draws nothing.
  RecordingDC none = host.PaintItem(*dialog.info.GetSafeHwnd(), -1, ODS_FOCUS, item);
  // Index -1 is how the system asks for the focus of a list without items; there is no text or
  // record to look up.
  EXPECT_TRUE(none.fills.empty());
  EXPECT_TRUE(none.texts.empty());
}

TEST_F(ColorListBoxTest, SelectedLinesShowOnTheHighlightColour) {
  ListsDialog dialog;
  ASSERT_TRUE(dialog.Create());
  host.SetSysColor(COLOR_WINDOW, RGB(255, 255, 255));
  dialog.info.AddLine("line");
  const Rect item = Rect::FromXYWH(0, 0, 100, 13);
  // The setter returns the colour it replaces, here the system's highlight, which applies until
  // one is set.
  EXPECT_EQ(dialog.info.SetHighlightColor(RGB(10, 20, 30)), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(host.PaintItem(*dialog.info.GetSafeHwnd(), 0, ODS_SELECTED, item).fills.at(0).color, RGB(10, 20, 30));
  EXPECT_EQ(host.PaintItem(*dialog.info.GetSafeHwnd(), 0, 0, item).fills.at(0).color, RGB(255, 255, 255));
  // White, as the General page sets it: a selected line looks like any other.
  EXPECT_EQ(dialog.info.SetHighlightColor(RGB(255, 255, 255)), RGB(10, 20, 30));
  EXPECT_EQ(host.PaintItem(*dialog.info.GetSafeHwnd(), 0, ODS_SELECTED, item).fills.at(0).color,
            RGB(255, 255, 255));
}

TEST_F(ColorListBoxTest, RefusalsLeaveNoRecordBehind) {
  ListsDialog dialog;
  ASSERT_TRUE(dialog.Create());
  host.SetSysColor(COLOR_WINDOW, RGB(7, 7, 7));
  struct Case {
    const char* name;
    std::function<int(CColorListBox&)> act;
    // LB_ERR is -1 and LB_ERRSPACE -2; the list passes the refusal on unchanged. When only the
    // item data is refused, the line itself stays and its index, 0, is returned.
    int result;
    int lines;
  };
  const std::vector<Case> cases{
      {"line refused by AddLine", [](CColorListBox& l) { l.FailNextInsertForTesting(LB_ERR); return l.AddLine("x"); },
       -1, 0},
      {"full list on InsertLine",
       [](CColorListBox& l) { l.FailNextInsertForTesting(LB_ERRSPACE); return l.InsertLine(-1, "x"); }, -2, 0},
      {"item data refused", [](CColorListBox& l) { l.FailNextItemDataForTesting(); return l.AddLine("kept"); }, 0, 1},
  };
  for (const Case& c : cases) {
    // Cleared before counting, so lines of the case before are not in the count. The refused item
    // data must stay the last case, since the checks after the loop read the line it leaves
    // behind.
    dialog.info.ResetContent();
    const int alive = ColorLine::Alive();
    EXPECT_EQ(c.act(dialog.info), c.result) << c.name;
    EXPECT_EQ(dialog.info.GetCount(), c.lines) << c.name;
    EXPECT_EQ(ColorLine::Alive(), alive) << c.name;
  }
  // The line without a record draws in the system's colours.
  EXPECT_EQ(dialog.info.GetItemData(0), 0u);
  EXPECT_EQ(host.PaintItem(*dialog.info.GetSafeHwnd(), 0, 0, Rect{0, 0, 10, 10}).fills.at(0).color, RGB(7, 7, 7));
}

TEST_F(ColorListBoxTest, WithoutAWindowLinesAreKeptAndAppearOnceBound) {
  ListsDialog dialog;
  AppendAndSelect(dialog.status, "Could not open file");
  EXPECT_EQ(dialog.status.GetCount(), 1);
  EXPECT_EQ(dialog.status.GetText(0), "Could not open file");
  EXPECT_TRUE(host.Lines().empty());  // nothing shown
  ASSERT_TRUE(dialog.Create());
  // One entry, not two: binding hands the waiting line to the control once.
  EXPECT_EQ(host.LinesAdded(kStatusList), (std::vector<std::string>{"Could not open file"}));
  EXPECT_EQ(host.ListContents(kListsTemplate, kStatusList), (std::vector<std::string>{"Could not open file"}));
  dialog.DestroyWindow();
  EXPECT_EQ(ColorLine::Alive(), aliveBefore);
}

}  // namespace
}  // namespace zentrel::ui
