// The Keep Data page: its template, the fourteen keep boxes as the page opens and
// refreshes (found areas, options, keepAll, the Phoenix rules), "Force to update All
// BIOS" both ways, and "Save Setting" of the choices read back by the next run.
#include "ui/pages/keep_data_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "records/run_options.h"
#include "records/run_state.h"
#include "startup/settings.h"
#include "records/bios_image.h"
#include "page_test_support.h"
#include "platform/modules/module_path.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "ui/pages/about_page.h"

namespace zentrel::ui {
namespace {

using pagetest::BoxesAre;
using pagetest::BoxState;

// Checks how found areas, options and the ROM layout become check boxes on the page and keep bits
// in ProgramFlags. A case arranges the global run state, OpenWith applies it in start-up order and
// opens the page, and then the boxes are compared with the picture made by Keep and the bits with
// a mask. Boxes and bits are compared together because a choice is only complete when both agree.
// Further tests click, refresh and switch pages, and the last one saves the choices and loads them
// into a cleared state.
constexpr int kKeepIds[] = {1025, 1020, 1039, 1021, 1028, 1042, 1040, 1017, 1016, 1029, 1018, 1051, 1052, 1053};
// The constant is the mask that clears the keep bits, so its complement is the set of them. The BU
// code bit lies outside and is compared separately.
constexpr uint32_t kAllKeepBits = ~flags::kClearKeepBits;

TEST(KeepDataPageTemplateTest, ControlsTextsPositionsAndStyles) {
  const DialogTemplate& t = KeepDataPageTemplate();
  EXPECT_EQ(t.id, 130u);
  EXPECT_EQ(t.caption, "Keep Data Page");
  EXPECT_EQ(t.size, (Size{350, 230}));
  EXPECT_EQ(t.fontName, "MS Sans Serif");
  struct Expected {
    int id;
    ControlKind kind;
    std::string text;
    Rect rect;
    bool enabled;
  };
  using K = ControlKind;
  // The last seven boxes are disabled in the template itself; the others start enabled, and the
  // page decides about them at run time.
  const std::vector<Expected> controls = {
      {-1, K::GroupBox, "Keep Data Setting", Rect::FromXYWH(7, 48, 336, 175), true},
      {-1, K::StaticText,
       "Warning : The Keep Data selection in this page is for engineers only. The wrong settings can \n damage "
       "the BIOS in the system",
       Rect::FromXYWH(9, 17, 305, 19), true},
      {1019, K::AutoCheckBox, "Force to update All BIOS", Rect::FromXYWH(21, 63, 126, 10), true},
      {1051, K::AutoCheckBox, "Keep HDCP Key data", Rect::FromXYWH(196, 67, 78, 10), true},
      {1039, K::AutoCheckBox, "Keep DMI data", Rect::FromXYWH(196, 82, 73, 10), true},
      {1016, K::AutoCheckBox, "Keep Password data", Rect::FromXYWH(47, 82, 86, 10), true},
      {1021, K::AutoCheckBox, "Keep ESCD data", Rect::FromXYWH(196, 97, 93, 10), true},
      {1029, K::AutoCheckBox, "Keep Smart Card Password data", Rect::FromXYWH(47, 97, 119, 10), true},
      {1052, K::AutoCheckBox, "Keep Event Log", Rect::FromXYWH(196, 112, 61, 10), true},
      {1017, K::AutoCheckBox, "Keep Master logo data", Rect::FromXYWH(47, 112, 96, 10), true},
      {1018, K::AutoCheckBox, "Keep Slave logo data", Rect::FromXYWH(47, 127, 105, 10), true},
      {1053, K::AutoCheckBox, "Keep SLP Data", Rect::FromXYWH(196, 128, 60, 10), true},
      {1020, K::AutoCheckBox, "Keep Boot Block data", Rect::FromXYWH(47, 142, 116, 10), true},
      {1025, K::AutoCheckBox, "Keep BBVL+ Firmware data", Rect::FromXYWH(47, 157, 136, 10), true},
      {1040, K::AutoCheckBox, "Keep KBC Firmware data", Rect::FromXYWH(47, 172, 117, 10), true},
      {1042, K::AutoCheckBox, "Keep Invert EEPROM data (NVS inside)", Rect::FromXYWH(47, 187, 137, 10), true},
      {1028, K::AutoCheckBox, "Keep Finger Print data", Rect::FromXYWH(47, 202, 128, 10), true},
      {1024, K::AutoCheckBox, "Keep NVS data", Rect::FromXYWH(191, 141, 96, 10), false},
      {1038, K::AutoCheckBox, "Keep BU Code data", Rect::FromXYWH(191, 153, 101, 10), false},
      {1026, K::AutoCheckBox, "Keep NS591 KBC Parameters data", Rect::FromXYWH(191, 165, 131, 10), false},
      {1027, K::AutoCheckBox, "Keep Panel Table data", Rect::FromXYWH(191, 177, 113, 10), false},
      {1030, K::AutoCheckBox, "Keep Thermal Table data", Rect::FromXYWH(191, 189, 120, 10), false},
      {1041, K::AutoCheckBox, "Keep Charger EEPROM data", Rect::FromXYWH(191, 201, 110, 10), false},
      {1007, K::AutoCheckBox, "Keep Power Event data", Rect::FromXYWH(191, 213, 82, 10), false},
  };
  // The macro stops the test if the helper fails fatally; the callback adds the style checks that
  // need this test's enabled column.
  ASSERT_NO_FATAL_FAILURE(pagetest::ExpectControls(t, controls, [](const ControlTemplate& c, const Expected& e) {
    EXPECT_NE(c.style & style::kVisible, 0u);
    EXPECT_EQ((c.style & style::kDisabled) == 0, e.enabled);
    if (e.kind == ControlKind::AutoCheckBox) {
      EXPECT_NE(c.style & style::kTabStop, 0u);
    }
  }));
}

// The keep boxes and "Force to update All BIOS": the listed ones checked, the
// enabled ones enabled, every other unchecked and disabled; the seven unused boxes
// always unchecked and disabled.
std::vector<BoxState> Keep(bool force, std::vector<int> checked, std::vector<int> enabled) {
  // The force box is enabled in every picture, so the argument decides only whether it is checked.
  std::vector<BoxState> boxes{{1019, force, true}};
  auto has = [](const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  // Checked and enabled are independent here: with keepAll a box can be checked although its area
  // was not found and it cannot be changed.
  for (int id : kKeepIds) boxes.push_back(BoxState{id, has(checked, id), has(enabled, id)});
  for (int id : keep_data_page::kNeverUsedIds) boxes.push_back(BoxState{id, false, false});
  return boxes;
}

// One way to begin: a name for the trace and the changes to make on top of the defaults.
struct Start {
  const char* name;
  std::function<void()> arrange;  // after start-up's defaults: options, layout, found bits
};

// The defaults have these two options on. Clearing both leaves no keep option set, which makes the
// page open with everything forced.
void NoKeepOption() {
  RunOptions.keepDmiData = 0;
  RunOptions.keepBootBlock = 0;
}

// Only the run state is handled here. The tests create their own host, page and window, since
// several need new ones for each case.
class KeepDataPageTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  void TearDown() override { ResetRunState(); }
};

// Start-up's options and bits, a BU code bit the page must leave alone, and the page.
void OpenWith(const Start& start, pagetest::MainWindowStandIn& window, CKeepDataPage& page) {
  // The order matters: defaults first, so that arrange can override them; then the options become
  // bits; then the page opens and reads both. Storing the defaults later would undo what the case
  // arranged.
  StoreDefaultOptions();
  // A plain assignment, so no bit of an earlier case survives. The BU code bit is planted to show
  // that the page touches only its own bits.
  ProgramFlags = flags::kKeepBuCode;
  start.arrange();
  ApplyKeepOptions();
  ApplyFunctionOptions();
  // The window and the page belong to the caller and stay open after this returns.
  ASSERT_TRUE(window.Open({&page}));
}

TEST_F(KeepDataPageTest, OpeningFromOptionsAndFoundAreas) {
  struct Case {
    Start start;
    std::vector<BoxState> boxes;
    uint32_t keepBits;
  };
  // The expected picture names checked boxes first and enabled ones second. In the second row DMI
  // and KBC are both found but only DMI has its option on, so 1039 is checked while 1040 is merely
  // enabled.
  const std::vector<Case> cases = {
      {{"no keep option: everything forced",
        [] {
          // All keep bits are set beforehand, so the expected 0 shows that they get cleared, not
          // that they were never set.
          NoKeepOption();
          RunStatus = status::kFoundDmi | status::kFoundKbc;
          ProgramFlags |= kAllKeepBits;
        }},
       Keep(true, {}, {}),
       0},
      {{"DMI kept on the own layout",
        [] {
          RunStatus = status::kFoundDmi | status::kFoundKbc;
          RunOptions.keepBootBlock = 0;
        }},
       Keep(false, {1039}, {1039, 1040}),
       flags::kKeepDmi},
      {{"DMI kept on the Award layout",
        [] {
          RomInfo.flags = layout::kAward;
          RunStatus = status::kFoundDmi;
          RunOptions.keepBootBlock = 0;
        }},
       Keep(false, {1039}, {1039}),
       flags::kKeepDmi},
      {{"Phoenix: DMI never offered, even when found",
        [] {
          // With an image loaded, the password area is offered but DMI is not, though both are
          // found. The DMI option is still on from the defaults, yet no bit results.
          RomInfo.flags = layout::kPhoenix;
          RunOptions.imageLoaded = 1;
          RunStatus = status::kFoundDmi | status::kFoundPassword;
        }},
       Keep(false, {}, {1016}),
       0},
      {{"Phoenix before a load: forced although an option is set",
        [] {
          // No image has been loaded in this case, and on this layout that alone forces
          // everything, whatever the options say.
          RomInfo.flags = layout::kPhoenix;
          RunOptions.keepPassword = 1;
          RunStatus = status::kFoundPassword;
        }},
       Keep(true, {}, {}),
       0},
      {{"boot block offered by the image record",
        [] {
          // The boot block has no found bit in RunStatus; its presence comes from the image
          // record. Its option is still on from the defaults, so the box opens checked.
          RunOptions.keepDmiData = 0;
          ImageRecord.bootBlockPresent = 1;
        }},
       Keep(false, {1020}, {1020}),
       flags::kKeepBootBlock},
      {{"keepAll: every bit, also of the boxes not offered",
        [] {
          // The single options are off, so only keepAll prevents the forced state. It checks all
          // fourteen boxes, but just the two found areas can be changed.
          NoKeepOption();
          RunOptions.keepAll = 1;
          RunStatus = status::kFoundKbc | status::kFoundBbvl;
        }},
       Keep(false, {1025, 1020, 1039, 1021, 1028, 1042, 1040, 1017, 1016, 1029, 1018, 1051, 1052, 1053}, {1040, 1025}),
       kAllKeepBits},
      {{"every area found, every option on",
        [] {
          // Each entry carries a pointer to its option member, so the loop sets the option of
          // every keep box without naming them.
          for (const KeepBoxEntry& box : KeepBoxes()) RunOptions.*box.option = 1;
          RunStatus = 0x0380E3E9;  // every found bit
          ImageRecord.bootBlockPresent = 1;
        }},
       Keep(false, {1025, 1020, 1039, 1021, 1028, 1042, 1040, 1017, 1016, 1029, 1018, 1051, 1052, 1053},
            {1025, 1020, 1039, 1021, 1028, 1042, 1040, 1017, 1016, 1029, 1018, 1051, 1052, 1053}),
       kAllKeepBits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.name);
    // The cases share one test body, so the state is cleared here and not only in SetUp.
    ResetRunState();
    TestHost host;
    CKeepDataPage page;
    // Declared after the page and so destroyed before it: the window is gone by the time the page
    // object ends.
    pagetest::MainWindowStandIn window;
    OpenWith(c.start, window, page);
    EXPECT_TRUE(BoxesAre(page, c.boxes));
    // Checks the bits as well as the boxes, since a box may look right while its bit was left
    // behind.
    EXPECT_EQ(ProgramFlags & kAllKeepBits, c.keepBits);
    EXPECT_EQ(ProgramFlags & flags::kKeepBuCode, flags::kKeepBuCode) << "the BU code bit changed";
    EXPECT_EQ(RunOptions.keepDataPageReady, 1);
  }
}

// One action on an open page with the full picture and the keep bits expected right after it.
struct Step {
  std::function<void(CKeepDataPage&)> act;
  const char* what;
  std::vector<BoxState> boxes;
  uint32_t keepBits;
};
// The steps run on one page without reopening it, so each starts from the state the previous one
// left.
struct Sequence {
  Start start;
  std::vector<Step> steps;
};

std::function<void(CKeepDataPage&)> Click(int id) {
  // The id is captured by value because the returned function is called long after this one has
  // ended.
  return [id](CKeepDataPage& page) { pagetest::ClickNow(page, id); };
}

TEST_F(KeepDataPageTest, ForceUpdateAllAndTheBoxes) {
  // With no option set the page opens forced, so both sequences that use this start by unchecking
  // the force box.
  const auto foundThree = [] {
    NoKeepOption();
    RunStatus = status::kFoundDmi | status::kFoundKbc | status::kFoundPassword;
  };
  // A refresh goes by the options, not by the boxes just clicked. In the third sequence DMI is
  // checked by hand while its option is off, so the refresh finds no option set and returns to
  // forced.
  const std::vector<Sequence> sequences = {
      {{"unforcing offers exactly the areas found, unchecked", foundThree},
       {{Click(1019), "uncheck Force", Keep(false, {}, {1039, 1040, 1016}), 0},
        {Click(1040), "keep the KBC firmware", Keep(false, {1040}, {1039, 1040, 1016}), flags::kKeepKbc},
        {Click(1016), "and the password", Keep(false, {1040, 1016}, {1039, 1040, 1016}),
         flags::kKeepKbc | flags::kKeepPassword},
        {Click(1040), "not the KBC firmware after all", Keep(false, {1016}, {1039, 1040, 1016}), flags::kKeepPassword},
        {Click(1019), "force again: all off", Keep(true, {}, {}), 0},
        // Without options the boxes come back unchecked: the choice made before is gone.
        {Click(1019), "and unforce", Keep(false, {}, {1039, 1040, 1016}), 0}}},
      {{"Phoenix: the refresh after a load offers the image's areas",
        [] {
          // Opens forced, since no image is loaded yet. The boot block option stays on from the
          // defaults, which is why 1020 comes up checked after the load although only the password
          // option is set here.
          RomInfo.flags = layout::kPhoenix;
          RunOptions.keepDmiData = 0;
          RunOptions.keepPassword = 1;
        }},
       {{[](CKeepDataPage& page) {
           // What a load does: the image's areas are found, then the main window refreshes.
           RunOptions.imageLoaded = 1;
           // DMI is among the found areas on purpose: the picture after the refresh must still
           // leave it out.
           RunStatus |= status::kFoundPassword | status::kFoundEventLog | status::kFoundDmi;
           ImageRecord.bootBlockPresent = 1;
           page.RefreshKeepChoices();
         },
         "load", Keep(false, {1020, 1016}, {1020, 1016, 1052}), flags::kKeepBootBlock | flags::kKeepPassword}}},
      {{"a refresh without options forces again", foundThree},
       {{Click(1019), "uncheck Force", Keep(false, {}, {1039, 1040, 1016}), 0},
        {Click(1039), "keep DMI", Keep(false, {1039}, {1039, 1040, 1016}), flags::kKeepDmi},
        {[](CKeepDataPage& page) { page.RefreshKeepChoices(); }, "refresh", Keep(true, {}, {}), 0}}},
      {{"an area no longer found is taken away by the refresh",
        [] {
          RunOptions.keepBootBlock = 0;
          RunStatus = status::kFoundDmi | status::kFoundKbc;
        }},
       {{Click(1040), "keep KBC", Keep(false, {1039, 1040}, {1039, 1040}), flags::kKeepDmi | flags::kKeepKbc},
        {[](CKeepDataPage& page) {
           // Assigning the status drops the KBC area. Its box was checked by hand before, and the
           // refresh must take away the check, the enabled state and the bit.
           RunStatus = status::kFoundDmi;
           page.RefreshKeepChoices();
         },
         "refresh", Keep(false, {1039}, {1039}), flags::kKeepDmi}}},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.start.name);
    ResetRunState();
    TestHost host;
    CKeepDataPage page;
    pagetest::MainWindowStandIn window;
    OpenWith(sequence.start, window, page);
    for (const Step& step : sequence.steps) {
      SCOPED_TRACE(step.what);
      step.act(page);
      // Compared after every step, so the trace names the first step that goes wrong and not just
      // the sequence.
      EXPECT_TRUE(BoxesAre(page, step.boxes));
      EXPECT_EQ(ProgramFlags & kAllKeepBits, step.keepBits);
      EXPECT_EQ(ProgramFlags & flags::kKeepBuCode, flags::kKeepBuCode);
    }
  }
}

TEST_F(KeepDataPageTest, ReadyOnlyOnceShownAndForGood) {
  TestHost host;
  CKeepDataPage page;
  CPropertyPage other(AboutPageTemplate());
  pagetest::MainWindowStandIn window;
  StoreDefaultOptions();
  // The other page comes first and is the active one, so this page is in the sheet but has not
  // been shown.
  ASSERT_TRUE(window.Open({&other, &page}));
  EXPECT_EQ(RunOptions.keepDataPageReady, 0);
  ASSERT_TRUE(window.sheet.SetActivePage(1));
  EXPECT_EQ(RunOptions.keepDataPageReady, 1);
  ASSERT_TRUE(window.sheet.SetActivePage(0));
  // Leaving the page does not take the mark back.
  EXPECT_EQ(RunOptions.keepDataPageReady, 1);
}

TEST_F(KeepDataPageTest, SavedChoicesAreWhatTheNextRunReads) {
  testing::TempFolder folder;
  // The settings file is written next to the program, so moving the program's name into the
  // temporary folder makes setting.ini land there.
  platform::SetModuleFileNameForTesting(folder / "zentrel");
  {
    TestHost host;
    CKeepDataPage page;
    pagetest::MainWindowStandIn window;
    OpenWith({"DMI, KBC and password found",
              [] { RunStatus = status::kFoundDmi | status::kFoundKbc | status::kFoundPassword; }},
             window, page);
    // An assertion, because the clicks below toggle: they give the intended choices only from this
    // starting picture.
    ASSERT_TRUE(BoxesAre(page, Keep(false, {1039}, {1039, 1040, 1016})));
    pagetest::ClickNow(page, 1039);  // no DMI data after all
    pagetest::ClickNow(page, 1040);
    pagetest::ClickNow(page, 1016);
    // Called while the page is still open, with the clicked choices in place.
    SaveSettings();
  }
  // The override is global, so it is removed before any check below can fail.
  platform::SetModuleFileNameForTesting(std::nullopt);
  const std::string saved = testing::ReadTextFile(folder / "setting.ini");
  EXPECT_NE(saved.find("KEEPDMIDATA=0"), std::string::npos) << saved;
  EXPECT_NE(saved.find("KEEPKBC=1"), std::string::npos) << saved;

  // The next run.
  ResetRunState();
  // The defaults have DMI on, so the 0 expected below can only come from the file.
  StoreDefaultOptions();
  // The reading side gets the path directly, since the program's name no longer points into the
  // folder.
  RunOptions.settingsPath = folder / "setting.ini";
  LoadSettings();
  EXPECT_EQ(RunOptions.keepDmiData, 0);
  EXPECT_EQ(RunOptions.keepKbc, 1);
  EXPECT_EQ(RunOptions.keepPassword, 1);
  EXPECT_EQ(RunOptions.keepBootBlock, 0);  // its area was not found, so the page cleared it
  EXPECT_EQ(RunOptions.keepMasterLogo, 0);
  EXPECT_EQ(RunOptions.keepSlpData, RunOptions.doNotFlashOldBios);
  // Starting from zero, the bits compared below can only come from the loaded options: KBC and
  // password, with DMI absent.
  ProgramFlags = 0;
  ApplyKeepOptions();
  EXPECT_EQ(ProgramFlags & kAllKeepBits, flags::kKeepKbc | flags::kKeepPassword);
}

}  // namespace
}  // namespace zentrel::ui
