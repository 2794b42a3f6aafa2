// The General page: its template, what building it does (the ROM read, the password
// check with verifyPassword and forceReadIni, the progress dialog), the lists it
// lends, its buttons, and a page without a window as a silent run uses it.
#include "ui/pages/general_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "firmware/request_channel.h"
#include "firmware/rom_readback.h"
#include "records/bios_image.h"
#include "image/bios_info_lists.h"
#include "page_test_support.h"
#include "support/fake_page_context.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "tools/rom_builder.h"
#include "support/program_file.h"

namespace zentrel::ui {
namespace {

using namespace general_page;

// Exercises the General page against its template and an emulated machine whose ROM, setup
// password and failing request come from a machine spec. Constructing the page already reads the
// ROM and runs the password check, so options and dialog answers must be in place before that
// line, and RunStatus, ExitCode and RomInfo are read after it. Once the page is opened in a main
// window, button clicks use queued dialog answers and the list lines are read through the host.
// Without a window the same object serves a silent run. All of this shares global run state, which
// the fixture cleans up.
TEST(GeneralPageTemplateTest, ControlsTextsPositionsAndStyles) {
  const DialogTemplate& t = GeneralPageTemplate();
  EXPECT_EQ(t.id, 129u);
  EXPECT_EQ(t.caption, "General Page");
  EXPECT_EQ(t.size, (Size{350, 230}));
  EXPECT_EQ(t.fontName, "MS Sans Serif");
  EXPECT_EQ(t.fontPointSize, 8);
  struct Expected {
    int id;
    ControlKind kind;
    std::string text;
    Rect rect;
  };
  using K = ControlKind;
  const std::vector<Expected> controls = {
      {1012, K::PushButton, "Load BIOS Binary File", Rect::FromXYWH(7, 9, 128, 18)},
      {1002, K::PushButton, "Save ROM BIOS to File", Rect::FromXYWH(7, 34, 128, 18)},
      {1003, K::PushButton, "Flash BIOS !", Rect::FromXYWH(7, 59, 128, 18)},
      {-1, K::GroupBox, "ROM BIOS Information", Rect::FromXYWH(148, 7, 195, 107)},
      {-1, K::GroupBox, "New BIOS Information", Rect::FromXYWH(148, 120, 195, 107)},
      {-1, K::GroupBox, "Program Status", Rect::FromXYWH(7, 83, 130, 144)},
      {1004, K::ListBox, "", Rect::FromXYWH(156, 20, 178, 86)},
      {1005, K::ListBox, "", Rect::FromXYWH(156, 133, 178, 86)},
      {1006, K::ListBox, "", Rect::FromXYWH(13, 94, 116, 126)},
  };
  // A fatal failure inside a helper only leaves the helper, so the macro is needed to stop the
  // test itself.
  ASSERT_NO_FATAL_FAILURE(pagetest::ExpectControls(t, controls, [](const ControlTemplate& c, const Expected&) {
    EXPECT_EQ(c.style & style::kDisabled, 0u) << "the page never disables a control";
  }));
  const uint32_t shared = style::kListNotify | style::kListNoIntegralHeight | style::kVScroll | style::kBorder |
                          style::kTabStop | style::kVisible;
  // The mask holds more bits than any one list should have, so the comparisons also prove absence:
  // the two information lists must not be sorted, and the status list must be sorted but not owner
  // drawn.
  const uint32_t listBits = shared | style::kListSort | style::kListOwnerDrawFixed | style::kListHasStrings;
  for (int id : {1004, 1005})
    EXPECT_EQ(t.FindControl(id)->style & listBits, shared | style::kListOwnerDrawFixed | style::kListHasStrings) << id;
  EXPECT_EQ(t.FindControl(1006)->style & listBits, shared | style::kListSort);
}

// The wrong password in the cases differs from this one only in its last character, so a check of
// the length or the beginning would not be enough to pass.
constexpr char kRightPassword[] = "pw42";

// Holds the machine, its spec and the host for tests that need one machine. A page is a local of
// the test body, so it is destroyed before TearDown runs.
class GeneralPageTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  // The cleanup is done here and not at the end of the tests because a failed ASSERT leaves a test
  // early.
  void TearDown() override {
    CloseFlashDevice();
    FreeRomCopy();
    ResetRunState();
  }

  ::testing::AssertionResult StartMachine(std::optional<std::string> password = {}) {
    // The spec stays in a member so that a test can later build images that match the ROM of the
    // running machine.
    machineSpec.rom = tools::DefaultRomSpec(layout::Kind::Corvane);
    machineSpec.setupPassword = std::move(password);
    return machine.Start(machineSpec);
  }
  std::string MachineFile(const std::string& name) const { return machine.MachineFolder() + "/" + name; }

  TestHost host;
  pagetest::EmulatedMachine machine;
  tools::MachineSpec machineSpec;
};

TEST_F(GeneralPageTest, BuildingReadsTheRomAndChecksThePasswordWhenAsked) {
  struct Case {
    const char* name;
    int32_t verifyPassword;
    int32_t forceReadIni;
    std::optional<std::string> machinePassword;
    std::optional<std::string> typed;  // nullopt: Cancel
    bool firmwareAsked;
    bool dialogShown;
    bool failed;
    const char* failRequest = "";
    int32_t exitCode = 0;
  };
  const std::vector<Case> cases = {
      {"verifyPassword off: the firmware is not asked", 0, 0, kRightPassword, std::nullopt, false, false, false},
      {"forceReadIni on: no password dialog", 1, 1, kRightPassword, std::nullopt, false, false, false},
      {"no setup password", 1, 0, std::nullopt, std::nullopt, true, false, false},
      {"the right password", 1, 0, kRightPassword, kRightPassword, true, true, false},
      {"a wrong password", 1, 0, kRightPassword, "pw43", true, true, true},
      {"cancelled", 1, 0, kRightPassword, std::nullopt, true, true, true},
      // A device fault must not let the update past the check.
      {"the password query fails", 1, 0, kRightPassword, std::nullopt, true, false, true, "AskSetupPasswd", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRunState();
    TestHost caseHost;
    pagetest::EmulatedMachine caseMachine;
    tools::MachineSpec caseSpec;
    caseSpec.rom = tools::DefaultRomSpec(layout::Kind::Corvane);
    caseSpec.setupPassword = c.machinePassword;
    caseSpec.failRequest = c.failRequest;
    ASSERT_TRUE(caseMachine.Start(caseSpec));
    RunOptions.verifyPassword = c.verifyPassword;
    RunOptions.forceReadIni = c.forceReadIni;
    RunStatus = status::kPasswordFailed | status::kDeviceOpenFailed;  // from before: cleared by the page
    if (c.typed) caseHost.TypeWhenShown(134, 1009, *c.typed);
    caseHost.ClickWhenShown(134, c.typed ? IDOK : IDCANCEL);

    CGeneralPage page;

    EXPECT_EQ(caseMachine.Asked("AskSetupPasswd"), c.firmwareAsked);
    EXPECT_EQ(caseHost.WasShown(134), c.dialogShown);
    EXPECT_EQ((RunStatus & status::kPasswordFailed) != 0, c.failed);
    if (*c.failRequest) { EXPECT_EQ(ExitCode, c.exitCode); }
    EXPECT_EQ(RunStatus & status::kDeviceOpenFailed, 0u);
    // The progress dialog exists, hidden, unless the check failed.
    EXPECT_EQ(page.progressDialog.IsWindow(), !c.failed);
    EXPECT_FALSE(page.progressDialog.IsWindowVisible());
    EXPECT_EQ(caseHost.WasCreated(136), !c.failed);
    const bool errorBox = !caseHost.Boxes().empty() && caseHost.Boxes().back().text == "Password Check Error !";
    EXPECT_EQ(errorBox, c.typed.has_value() && c.failed);
    if (c.forceReadIni == 0) {
      EXPECT_EQ(RomInfo.size, caseSpec.rom.blocks * 0x10000u);
      EXPECT_NE(RomInfo.data, nullptr);
    }
    EXPECT_EQ(page.ImageBuffer().start, nullptr);
  }
}

TEST_F(GeneralPageTest, LeavesTheDeviceClosed) {
  ASSERT_TRUE(StartMachine(kRightPassword));
  RunOptions.verifyPassword = 1;
  host.TypeWhenShown(134, 1009, kRightPassword);
  host.ClickWhenShown(134, IDOK);
  CGeneralPage page;
  ASSERT_EQ(RunStatus & status::kPasswordFailed, 0u);
  const size_t boxes = host.Boxes().size();
  DriverRequest reply;
  // With the device closed the request must fail and put up exactly one more box. The count was
  // taken just before, so boxes from building the page do not matter.
  EXPECT_FALSE(SendFirmwareRequest(DriverRequest{}, &reply, "probe"));
  EXPECT_EQ(host.Boxes().size(), boxes + 1) << "a request went through after the page was built";
}

TEST_F(GeneralPageTest, WindowBindsTheListsAndWhitensTheInformationLists) {
  ASSERT_TRUE(StartMachine());
  CGeneralPage page;
  // The main window fills the ROM list; lines added before the window move into it.
  page.FillRomInfoList();
  // The expected lines come from the same filling function writing into a plain list, so the test
  // does not depend on their wording.
  fakes::FakeLineList expectedRom;
  ::zentrel::FillRomInfoList(expectedRom);
  pagetest::MainWindowStandIn window;
  ASSERT_TRUE(window.Open({&page}));
  EXPECT_EQ(page.statusList.GetDlgCtrlID(), 1006);
  EXPECT_EQ(page.newBiosList.GetDlgCtrlID(), 1005);
  EXPECT_EQ(page.romInfoList.GetDlgCtrlID(), 1004);
  // White replaces the system highlight in the two information lists only; the status list keeps
  // the system colour.
  EXPECT_EQ(page.newBiosList.HighlightColor(), 0xFFFFFFu);
  EXPECT_EQ(page.romInfoList.HighlightColor(), 0xFFFFFFu);
  EXPECT_EQ(page.statusList.HighlightColor(), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(host.ListContents(129, 1004), expectedRom.lines);
  EXPECT_EQ(page.Owner(), page.GetSafeHwnd());
  // Two null handles would also be equal, so the line above needs this one to mean anything.
  EXPECT_NE(page.Owner(), nullptr);
}

TEST_F(GeneralPageTest, LoadingTwiceReplacesOnlyTheNewBiosLines) {
  ASSERT_TRUE(StartMachine());
  // Two images of the machine, told apart by their version.
  std::vector<std::string> files;
  for (const char* version : {"V1.30", "V2.40"}) {
    // Starting from the machine's own ROM gives an image that suits it; only the version then
    // differs between the two files.
    tools::RomSpec image = tools::NewerImageOf(machineSpec.rom);
    image.version = version;
    tools::BuiltRom built;
    std::string error;
    ASSERT_TRUE(tools::BuildRom(image, &built, &error)) << error;
    files.push_back(machine.Folder() + "/image-" + version + ".bin");
    // The string is built from a range because an image may contain zero bytes, at which a C
    // string would end.
    ASSERT_TRUE(testing::WriteTextFile(files.back(), std::string(built.bytes.begin(), built.bytes.end())));
  }
  CGeneralPage page;
  pagetest::MainWindowStandIn window;
  ASSERT_TRUE(window.Open({&page}));
  page.FillRomInfoList();
  const std::vector<std::string> romLines = host.ListContents(129, 1004);
  // Comparing with an empty list later would prove nothing about the ROM lines staying as they
  // are.
  ASSERT_FALSE(romLines.empty());

  std::vector<std::vector<std::string>> newLines;
  for (const std::string& file : files) {
    host.SetTextWhenShown(135, 1013, file);
    host.ClickWhenShown(135, IDOK);
    pagetest::ClickNow(page, 1012);
    newLines.push_back(host.ListContents(129, 1005));
    // Filled after the click, because the expected lines describe the image loaded last.
    fakes::FakeLineList expected;
    ::zentrel::FillNewBiosInfoList(expected);
    EXPECT_EQ(newLines.back(), expected.lines) << file;
    EXPECT_EQ(host.ListContents(129, 1004), romLines) << "the ROM lines changed";
  }
  ASSERT_EQ(newLines.size(), 2u);
  EXPECT_NE(newLines[0], newLines[1]);
  // The images differ only in their version, so they give the same number of lines. Appending
  // would have doubled the count on the second load.
  EXPECT_EQ(newLines[0].size(), newLines[1].size()) << "the second load added lines instead of replacing them";
  EXPECT_EQ(window.imageLoadedMessages, 2);
  // The status list is the opposite case: it keeps the line of the first load and adds that of the
  // second.
  EXPECT_EQ(host.ListContents(129, 1006),
            (std::vector<std::string>{"Loading BIOS binary file OK !!!", "Loading BIOS binary file OK !!!"}));
}

TEST_F(GeneralPageTest, TheButtonsRunSaveAndFlash) {
  ASSERT_TRUE(StartMachine());
  CGeneralPage page;
  pagetest::MainWindowStandIn window;
  ASSERT_TRUE(window.Open({&page}));

  const std::string backup = machine.Folder() + "/backup.bin";
  host.SetTextWhenShown(135, 1013, backup);
  host.ClickWhenShown(135, IDOK);
  pagetest::ClickNow(page, 1002);
  // The saved file must equal the machine's ROM byte for byte.
  EXPECT_EQ(testing::ReadTextFile(backup), testing::ReadTextFile(MachineFile("rom.bin")));
  EXPECT_EQ(host.ListContents(129, 1006), std::vector<std::string>{"Save BIOS file OK !!!"});

  // Flashing without an image: the sequence asks, then verification refuses it.
  host.AnswerNextBox(IDOK);
  pagetest::ClickNow(page, 1003);
  ASSERT_FALSE(host.Boxes().empty());
  EXPECT_EQ(host.Boxes()[0].caption, "Zentrel Warning");
  EXPECT_EQ(ExitCode, 2);
  // No programming event in the machine's record means the refusal came before anything was
  // written.
  EXPECT_EQ(machine.Events().find("program "), std::string::npos);
}

TEST_F(GeneralPageTest, WithoutAWindowAsASilentRunUsesIt) {
  ASSERT_TRUE(StartMachine());
  RunOptions.silent = 1;
  RunOptions.autoFlash = 1;
  RunOptions.programDir = machine.MachineFolder() + "/";
  // Wraps the image in a program file called update. The folder and name set around this line lead
  // the page to that file, so the load needs no file dialog.
  ASSERT_TRUE(testing::WriteProgramFileOf(MachineFile("new.bin"), MachineFile("update")));
  // The name is a fixed array, so the copy is bounded by its size and ends with a zero.
  std::snprintf(RunOptions.exeName, sizeof RunOptions.exeName, "update");
  {
    // The inner block destroys the page before the checks below it, which are about what its
    // destructor releases.
    CGeneralPage page;
    EXPECT_EQ(page.Owner(), nullptr);
    EXPECT_EQ(page.FillRomInfoList(), 1);
    EXPECT_GT(page.RomInfoList().GetCount(), 0);
    page.LoadBiosImage();
    EXPECT_EQ(ImageRecord.size, testing::ReadTextFile(MachineFile("new.bin")).size());
    // The image data does not start at the buffer's start but after a marker line, and the
    // recorded size counts the image alone.
    EXPECT_EQ(page.ImageBuffer().start + kMarkerLineLength, ImageRecord.data);
    EXPECT_EQ(page.StatusList().GetCount(), 0);  // silent: no lines
    // Nothing to post to and nothing waiting.
    page.PostToMainWindow(kImageLoadedMessage, 0, 0);
    EXPECT_FALSE(page.PumpOneMessage(false));
    page.RepaintPage();
    page.UpdateData();
    EXPECT_NE(RomInfo.data, nullptr);
  }
  // Destroyed: the image buffer and the ROM copy are gone, and nothing points at them.
  EXPECT_EQ(RomInfo.data, nullptr);
  EXPECT_EQ(ImageRecord.data, nullptr);
  // Covers the whole run, including the load and the destructor: a silent run must not open a box.
  EXPECT_TRUE(host.Boxes().empty());
}

TEST_F(GeneralPageTest, MessagesGoToTheMainWindowAndThePumpFilters) {
  ASSERT_TRUE(StartMachine());
  CGeneralPage page;
  // This window holds no page, so messages posted to it are not for the page's main window.
  pagetest::MainWindowStandIn other;
  ASSERT_TRUE(other.Create());
  pagetest::MainWindowStandIn window;
  ASSERT_TRUE(window.Open({&page}));

  page.PostToMainWindow(kImageLoadedMessage, 0, 0);
  other.PostMessage(kImageLoadedMessage);
  // The argument true limits the pump to the page's main window. The counter on the next line
  // shows that the message was delivered as well as taken.
  EXPECT_TRUE(page.PumpOneMessage(true));
  EXPECT_EQ(window.imageLoadedMessages, 1);
  // One message is still waiting, but for the other window, so the filtered pump reports nothing
  // and leaves it in the queue for the unfiltered call below.
  EXPECT_FALSE(page.PumpOneMessage(true)) << "a message of another window passed the filter";
  EXPECT_TRUE(page.PumpOneMessage(false));
  EXPECT_EQ(other.imageLoadedMessages, 1);
  EXPECT_FALSE(page.PumpOneMessage(false));
}

}  // namespace
}  // namespace zentrel::ui
