// The Verify page: its template, the boxes as OnInitDialog sets them from the options,
// "Verify All" both ways (with the Phoenix rules), the linked boxes, the radio buttons,
// and ProgramFlags after every step.
#include "ui/pages/verify_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "records/run_options.h"
#include "records/run_state.h"
#include "records/bios_image.h"
#include "page_test_support.h"
#include "support/test_host.h"
#include "ui/pages/about_page.h"

namespace zentrel::ui {
namespace {

using namespace verify_page;
using pagetest::BoxesAre;
using pagetest::BoxState;

// One bit for each box that Verify All governs: 1035 is 0x01, 1032 is 0x02, 1033 is 0x04, 1034 is
// 0x08, 1036 is 0x10 and 1037 is 0x20, together 0x3F.
constexpr uint32_t kSixBits = 0x3F;

// Compares the template as plain data, without opening a window, so a changed text, position or
// style fails here and not as a puzzling click failure further down.
TEST(VerifyPageTemplateTest, ControlsTextsPositionsAndStyles) {
  const DialogTemplate& t = VerifyPageTemplate();
  EXPECT_EQ(t.id, 131u);
  EXPECT_EQ(t.caption, "Verify Page");
  EXPECT_EQ(t.size, (Size{350, 230}));
  EXPECT_EQ(t.fontName, "MS Sans Serif");
  EXPECT_EQ(t.fontPointSize, 8);
  struct Expected {
    int id;
    ControlKind kind;
    std::string text;
    Rect rect;
    bool visible;
    // The style has a bit for disabled and none for enabled, so the callback tests this field the
    // other way round from visible.
    bool enabled;
  };
  using K = ControlKind;
  // The label and the group boxes share the id -1. The hidden box 1007 has the same text as the
  // radio button 1048, so controls must be told apart by id and not by text. Odd spacing, such as
  // the blank at the end of "Check Password ", is part of the expected text.
  const std::vector<Expected> controls = {
      {-1, K::StaticText,
       "Warning : The Verify selection in this page is for engineers only. The wrong settings can \n damage the "
       "BIOS in the system",
       Rect::FromXYWH(10, 14, 305, 19), true, true},
      {-1, K::GroupBox, "Verify Setting", Rect::FromXYWH(7, 41, 336, 93), true, true},
      {1031, K::AutoCheckBox, "Verify All", Rect::FromXYWH(23, 58, 44, 10), true, true},
      {1032, K::AutoCheckBox, "Verify Model ID", Rect::FromXYWH(54, 77, 84, 10), true, true},
      {1033, K::AutoCheckBox, "Verify CheckSum", Rect::FromXYWH(54, 98, 95, 10), true, true},
      {1034, K::AutoCheckBox, "Verify Release BIOS Date", Rect::FromXYWH(54, 119, 109, 10), true, true},
      {1036, K::AutoCheckBox, "Check Password ", Rect::FromXYWH(193, 77, 81, 10), true, true},
      {1037, K::AutoCheckBox, "Check Power", Rect::FromXYWH(193, 98, 97, 10), true, true},
      {1035, K::AutoCheckBox, "Check BIOS size", Rect::FromXYWH(193, 119, 99, 10), true, true},
      {1007, K::AutoCheckBox, "Auto reboot system after update BIOS", Rect::FromXYWH(153, 48, 163, 10), false, false},
      {1047, K::AutoCheckBox, "Auto ShutDown System after update BIOS", Rect::FromXYWH(152, 58, 184, 10), false, false},
      {-1, K::GroupBox, "Other Setting", Rect::FromXYWH(7, 139, 336, 84), true, true},
      {1050, K::AutoCheckBox, "Do NOT permit to flash old BIOS  ( Release BIOS Date )",
       Rect::FromXYWH(26, 155, 227, 11), true, true},
      {1048, K::AutoRadioButton, "Auto reboot system after update BIOS", Rect::FromXYWH(25, 169, 178, 10), true, true},
      {1049, K::AutoRadioButton, "Auto shutdown after update BIOS", Rect::FromXYWH(25, 182, 158, 10), true, true},
      {1023, K::AutoCheckBox, "Load CMOS default when system reboot after update BIOS",
       Rect::FromXYWH(25, 193, 224, 10), true, true},
      {1022, K::AutoCheckBox, "Execute flash module from new BIOS", Rect::FromXYWH(25, 206, 167, 10), true, true},
      {1001, K::PushButton, "Make ZSET.TXT", Rect::FromXYWH(267, 200, 66, 14), true, true},
  };
  // A fatal failure inside the helper would end only the helper. The macro ends the test as well,
  // before the FindControl results below are dereferenced.
  ASSERT_NO_FATAL_FAILURE(pagetest::ExpectControls(t, controls, [](const ControlTemplate& c, const Expected& e) {
    EXPECT_EQ((c.style & style::kVisible) != 0, e.visible);
    EXPECT_EQ((c.style & style::kDisabled) == 0, e.enabled);
  }));
  // The radio buttons are reached by the arrow keys, not the tab key.
  EXPECT_EQ(t.FindControl(1048)->style & style::kTabStop, 0u);
  EXPECT_EQ(t.FindControl(1049)->style & style::kTabStop, 0u);
  // An ordinary check box as the counterpart: without it, a template that lost its tab stops
  // altogether would pass the two checks above.
  EXPECT_NE(t.FindControl(1031)->style & style::kTabStop, 0u);
}

// The boxes every case looks at, in one order.
std::vector<BoxState> Boxes(std::initializer_list<std::pair<int, bool>> checked, std::vector<int> disabled = {}) {
  // A box not named in checked counts as unchecked and one not named in disabled as enabled, so a
  // case lists only what departs from that. All twelve states are still compared, which catches a
  // box that changed by mistake. A box missing from the id list below is not checked at all, even
  // if a case names it.
  std::vector<BoxState> boxes;
  for (int id : {1031, 1035, 1032, 1033, 1034, 1036, 1037, 1050, 1048, 1049, 1023, 1022}) {
    bool on = false;
    for (const auto& [boxId, value] : checked)
      if (boxId == id) on = value;
    const bool off = std::find(disabled.begin(), disabled.end(), id) != disabled.end();
    boxes.push_back(BoxState{id, on, !off});
  }
  return boxes;
}
// The boxes that Verify All locks while it is checked. 1050 is not among them, although it is
// linked to the date box 1034.
const std::vector<int> kSixDisabled = {1035, 1032, 1033, 1034, 1036, 1037};

// What the program knows before the page opens. The options function runs after the defaults are
// stored, so it needs to set only what differs from them.
struct Start {
  const char* name;
  std::function<void()> options;
  bool phoenix;
};

void AllSix() {
  RunOptions.verifySize = RunOptions.verifyModelId = RunOptions.verifyChecksum = 1;
  RunOptions.verifyReleaseDate = RunOptions.verifyPassword = RunOptions.verifyPower = 1;
}
// Keeps the stored defaults. They turn on no function option, so a page opened from them starts
// with function bits of 0.
void Nothing() {}
void OnlySize() { RunOptions.verifySize = 1; }

// Options, ROM data and ProgramFlags are globals shared by all tests in the process, so they are
// reset on both sides of a test.
class VerifyPageTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  void TearDown() override { ResetRunState(); }

  // Start-up's options and bits, then the page's first showing.
  void Open(const Start& start) {
    // The order matters: defaults first, then the overrides of the case and the ROM type, then the
    // calls that turn options into ProgramFlags bits, and the page last, because its first showing
    // may still change those bits.
    StoreDefaultOptions();
    start.options();
    if (start.phoenix) RomInfo.flags = layout::kPhoenix;
    ApplyKeepOptions();
    ApplyFunctionOptions();
    ASSERT_TRUE(window.Open({&page}));
  }
  // The low ten bits are the six checks, reboot, shutdown, new module and CMOS defaults; the bit
  // for old BIOS files is added by name. The keep bits are left out, since the default options
  // already set some of them.
  uint32_t FunctionBits() const { return ProgramFlags & (0x3FF | flags::kDoNotFlashOldBios); }

  TestHost host;
  // Declared before window, and so destroyed after it: the window holds a pointer to the page.
  CVerifyPage page;
  pagetest::MainWindowStandIn window;
};

// Each case gets its own page and window, because a page initialises its boxes on its first
// showing and not again. That is also why the steps of Open are repeated here on local objects.
TEST_F(VerifyPageTest, InitialisationFromTheOptions) {
  struct Case {
    Start start;
    std::vector<BoxState> boxes;
    uint32_t functionBits;
    // Expected on a Phoenix ROM, for the size box 1035 and the new module box 1022. Hiding does
    // not clear a box: with all six options on, 1035 stays checked and its bit stays set.
    bool sizeAndModuleHidden;
  };
  // With all six options on, the page checks Verify All by itself and locks the six boxes. On a
  // Phoenix ROM Verify All is checked too, though the checksum is dropped: 0x3F without 0x04
  // leaves 0x3B. The last case shows the link between two boxes: its options do not name the
  // release date, yet the page checks 1034 and sets the date bit.
  const std::vector<Case> cases = {
      {{"all six on", AllSix, false},
       Boxes({{1031, true}, {1035, true}, {1032, true}, {1033, true}, {1034, true}, {1036, true}, {1037, true}},
             kSixDisabled),
       kSixBits,
       false},
      {{"all six on, Phoenix: no checksum", AllSix, true},
       Boxes({{1031, true}, {1035, true}, {1032, true}, {1034, true}, {1036, true}, {1037, true}}, kSixDisabled),
       kSixBits & ~flags::kVerifyChecksum,
       true},
      {{"nothing on", Nothing, false}, Boxes({}), 0, false},
      {{"only the size", OnlySize, false}, Boxes({{1035, true}}), flags::kVerifySize, false},
      {{"Phoenix, checksum option: cleared", [] { RunOptions.verifyChecksum = 1; }, true}, Boxes({}), 0, true},
      {{"reboot and shutdown: shutdown wins", [] { RunOptions.reboot = RunOptions.shutdown = 1; }, false},
       Boxes({{1049, true}}),
       flags::kShutdown,
       false},
      {{"reboot", [] { RunOptions.reboot = 1; }, false}, Boxes({{1048, true}}), flags::kReboot, false},
      {{"CMOS defaults, new module, no old BIOS: the date box follows",
        [] { RunOptions.loadDefaultCmos = RunOptions.executeFromNewBios = RunOptions.doNotFlashOldBios = 1; }, false},
       Boxes({{1023, true}, {1022, true}, {1050, true}, {1034, true}}),
       flags::kLoadDefaultCmos | flags::kExecuteFromNewBios | flags::kDoNotFlashOldBios | flags::kVerifyReleaseDate,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.name);
    ResetRunState();
    TestHost caseHost;
    CVerifyPage casePage;
    pagetest::MainWindowStandIn caseWindow;
    StoreDefaultOptions();
    c.start.options();
    if (c.start.phoenix) RomInfo.flags = layout::kPhoenix;
    ApplyKeepOptions();
    ApplyFunctionOptions();
    // Taken after the options are applied and before the page opens, so the comparison below
    // isolates what opening the page does to the other bits.
    const uint32_t keepBits = ProgramFlags & ~(0x3FFu | flags::kDoNotFlashOldBios);
    ASSERT_TRUE(caseWindow.Open({&casePage}));
    EXPECT_TRUE(BoxesAre(casePage, c.boxes));
    EXPECT_EQ(ProgramFlags & (0x3FF | flags::kDoNotFlashOldBios), c.functionBits);
    EXPECT_EQ(ProgramFlags & ~(0x3FFu | flags::kDoNotFlashOldBios), keepBits) << "a keep bit changed";
    EXPECT_EQ(casePage.GetDlgItem(1035)->IsWindowVisible(), !c.sizeAndModuleHidden);
    EXPECT_EQ(casePage.GetDlgItem(1022)->IsWindowVisible(), !c.sizeAndModuleHidden);
    EXPECT_FALSE(casePage.GetDlgItem(1007)->IsWindowVisible());
    EXPECT_FALSE(casePage.GetDlgItem(1047)->IsWindowVisible());
  }
}

// Boxes and bits are the full state after the click, not the change it made.
struct Step {
  int click;
  std::vector<BoxState> boxes;
  uint32_t functionBits;
};
// The steps run on one page, each starting from the state the last one left.
struct Sequence {
  Start start;
  std::vector<Step> steps;
};

TEST_F(VerifyPageTest, ClicksAndTheirBits) {
  // Unchecking Verify All lifts the lock but not the marks. With only the size option the bits go
  // from 0x01 to 0x3F on the first click and stay 0x3F on the second. On a Phoenix ROM the
  // checksum box stays disabled even then. The link between 1050 and 1034 is one-sided: refusing
  // old files needs the date check, so clearing 1034 clears 1050, while clearing 1050 leaves 1034
  // checked.
  const std::vector<Sequence> sequences = {
      {{"Verify All on and off with only the size option", OnlySize, false},
       {{1031,
         Boxes({{1031, true}, {1035, true}, {1032, true}, {1033, true}, {1034, true}, {1036, true}, {1037, true}},
               kSixDisabled),
         kSixBits},
        // Enabled again; the five without an option keep the marks Verify All gave them.
        {1031, Boxes({{1035, true}, {1032, true}, {1033, true}, {1034, true}, {1036, true}, {1037, true}}), kSixBits}}},
      {{"Verify All off on a Phoenix ROM", AllSix, true},
       {{1031, Boxes({{1035, true}, {1032, true}, {1034, true}, {1036, true}, {1037, true}}, {1033}),
         kSixBits & ~flags::kVerifyChecksum}}},
      {{"no old BIOS checks the date box; unchecking the date unchecks it", Nothing, false},
       {{1050, Boxes({{1050, true}, {1034, true}}), flags::kDoNotFlashOldBios | flags::kVerifyReleaseDate},
        {1034, Boxes({}), 0}}},
      {{"no old BIOS off keeps the date", Nothing, false},
       {{1050, Boxes({{1050, true}, {1034, true}}), flags::kDoNotFlashOldBios | flags::kVerifyReleaseDate},
        {1050, Boxes({{1034, true}}), flags::kVerifyReleaseDate}}},
      {{"the radio buttons switch, never back to neither", Nothing, false},
       {{1048, Boxes({{1048, true}}), flags::kReboot},
        {1049, Boxes({{1049, true}}), flags::kShutdown},
        {1049, Boxes({{1049, true}}), flags::kShutdown},
        {1048, Boxes({{1048, true}}), flags::kReboot}}},
      {{"a box clicked twice", Nothing, false},
       {{1032, Boxes({{1032, true}}), flags::kVerifyModelId},
        {1033, Boxes({{1032, true}, {1033, true}}), flags::kVerifyModelId | flags::kVerifyChecksum},
        {1032, Boxes({{1033, true}}), flags::kVerifyChecksum},
        {1033, Boxes({}), 0}}},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.start.name);
    ResetRunState();
    TestHost caseHost;
    CVerifyPage casePage;
    pagetest::MainWindowStandIn caseWindow;
    StoreDefaultOptions();
    sequence.start.options();
    if (sequence.start.phoenix) RomInfo.flags = layout::kPhoenix;
    // The keep options are not applied here, since the mask in the checks below drops their bits
    // anyway.
    ApplyFunctionOptions();
    // A copy by value, made before the page opens, so that a change by the opening or by a click
    // would show.
    const RunOptionsRecord before = RunOptions;
    ASSERT_TRUE(caseWindow.Open({&casePage}));
    for (size_t i = 0; i < sequence.steps.size(); ++i) {
      const Step& step = sequence.steps[i];
      SCOPED_TRACE(::testing::Message() << "step " << i << ": click " << step.click);
      pagetest::ClickNow(casePage, step.click);
      EXPECT_TRUE(BoxesAre(casePage, step.boxes));
      EXPECT_EQ(ProgramFlags & (0x3FF | flags::kDoNotFlashOldBios), step.functionBits);
    }
    // The page leaves the options alone.
    EXPECT_EQ(RunOptions.verifySize, before.verifySize);
    EXPECT_EQ(RunOptions.verifyChecksum, before.verifyChecksum);
    EXPECT_EQ(RunOptions.verifyReleaseDate, before.verifyReleaseDate);
    EXPECT_EQ(RunOptions.reboot, before.reboot);
    EXPECT_EQ(RunOptions.shutdown, before.shutdown);
    EXPECT_EQ(RunOptions.doNotFlashOldBios, before.doNotFlashOldBios);
  }
}

// Leaves out the boxes that do more than flip one bit: Verify All, the linked 1050, and the radio
// buttons, which a second click does not turn off.
TEST_F(VerifyPageTest, EveryPlainBoxHasItsBit) {
  struct Case {
    int id;
    uint32_t bit;
  };
  // The bits are written as numbers and not as flag names, so a changed constant fails here.
  const std::vector<Case> cases = {{1032, 0x02}, {1033, 0x04}, {1034, 0x08},  {1036, 0x10},
                                   {1037, 0x20}, {1035, 0x01}, {1023, 0x200}, {1022, 0x100}};
  Open({"nothing", Nothing, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The first click sets the bit and the second clears it, so the next box starts from 0 again.
    // For 1033 the bits go 0, 0x04, 0.
    pagetest::ClickNow(page, c.id);
    EXPECT_EQ(FunctionBits(), c.bit);
    pagetest::ClickNow(page, c.id);
    EXPECT_EQ(FunctionBits(), 0u);
  }
  // The hidden, disabled boxes take no click.
  pagetest::ClickNow(page, 1007);
  pagetest::ClickNow(page, 1047);
  EXPECT_EQ(FunctionBits(), 0u);
}

TEST_F(VerifyPageTest, LeavingAndComingBackDoesNotInitialiseAgain) {
  // Gives the sheet another page to switch to; what it shows does not matter.
  CPropertyPage second(AboutPageTemplate());
  StoreDefaultOptions();
  // The option says reboot and the click below picks shutdown. If coming back set the boxes from
  // the options again, 1048 and the reboot bit would return.
  RunOptions.reboot = 1;
  ApplyFunctionOptions();
  ASSERT_TRUE(window.Open({&page, &second}));
  pagetest::ClickNow(page, 1049);
  ASSERT_TRUE(window.sheet.SetActivePage(1));
  ASSERT_TRUE(window.sheet.SetActivePage(0));
  EXPECT_TRUE(BoxesAre(page, Boxes({{1049, true}})));
  EXPECT_EQ(ProgramFlags & (flags::kReboot | flags::kShutdown), flags::kShutdown);
}

TEST_F(VerifyPageTest, TheButtonExportsTheBits) {
  testing::TempFolder folder;
  // The export does not create this folder; without it the button would report an error.
  ASSERT_EQ(::mkdir((folder / "Combine").c_str(), 0755), 0);
  Open({"nothing", Nothing, false});
  // Set after Open, which stores the default options first.
  RunOptions.programDir = folder.path() + "/";
  pagetest::ClickNow(page, 1048);
  pagetest::ClickNow(page, 1001);
  // Four signature characters and 34 option characters, 38 in all. Option position n is at index 4
  // + n, so reboot at position 24 is index 28. There is no settings file in the folder, so the
  // model ID positions stay "0".
  std::string expected = "Z!SH" + std::string(34, '0');
  expected[4 + 5] = '1';   // the boot block kept by default
  expected[4 + 0] = '1';   // and the DMI data
  expected[4 + 24] = '1';  // reboot
  EXPECT_EQ(testing::ReadTextFile(folder / "Combine/Zset.txt"), expected);
  ASSERT_EQ(host.Boxes().size(), 1u);
  EXPECT_EQ(host.Boxes()[0].text, "Make zset.txt successfully!");
}

}  // namespace
}  // namespace zentrel::ui
