// The main window on the test host, against an emulated notebook served in this
// process: its template, its initialisation, the system menu and the About box, Help,
// Save Setting, the start-up entry in the registry, the notification area, the
// image-loaded message and the suspend refusal while flashing.
#include "ui/pages/main_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "records/run_options.h"
#include "records/run_state.h"
#include "startup/settings.h"
#include "startup/startup.h"
#include "records/string_table.h"
#include "firmware/program_request.h"
#include "flash/flash_services.h"
#include "platform/host/autostart_entry.h"
#include "platform/win32api/message_box.h"
#include "platform/modules/module_path.h"
#include "platform/win32api/named_mutex.h"
#include "platform/profile/private_profile.h"
#include "platform/win32api/registry_store.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "ui/page_test_support.h"
#include "ui/pages/about_box.h"
#include "support/program_file.h"

namespace zentrel::ui {
namespace {

namespace fs = std::filesystem;
using namespace main_window;

constexpr char kRunKeyPath[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// --- The templates --------------------------------------------------------------------

struct ControlCase {
  int id;
  ControlKind kind;
  const char* text;
  Rect rect;
  bool visible;
  bool disabled;
};

TEST(MainWindowTemplateTest, HoldsItsControlsAsTheyAreShown) {
  const DialogTemplate& t = MainWindowTemplate();
  EXPECT_EQ(t.id, 102u);
  EXPECT_EQ(t.caption, "Zentrel");
  EXPECT_EQ(t.size, (Size{380, 280}));
  EXPECT_EQ(t.fontName, "MS Sans Serif");
  EXPECT_EQ(t.fontPointSize, 8);
  for (uint32_t bit : {style::kPopup, style::kCaption, style::kSysMenu, style::kModalFrame})
    EXPECT_TRUE(t.style & bit) << std::hex << bit;
  EXPECT_TRUE(t.exStyle & exstyle::kAppWindow);

  const std::vector<ControlCase> cases = {
      {kOkId, ControlKind::DefaultButton, "OK", Rect::FromXYWH(206, 201, 50, 14), false, true},
      {kExitId, ControlKind::PushButton, "Exit", Rect::FromXYWH(316, 259, 50, 14), true, false},
      {kHelpId, ControlKind::PushButton, "Help", Rect::FromXYWH(260, 259, 50, 14), true, false},
      {kSheetFrameId, ControlKind::StaticFrame, "", Rect::FromXYWH(7, 0, 366, 257), false, false},
      {kStartupBoxId, ControlKind::AutoCheckBox, "Launch program at system startup", Rect::FromXYWH(15, 261, 157, 10),
       true, false},
      {kSaveSettingId, ControlKind::PushButton, "Save Setting", Rect::FromXYWH(204, 259, 50, 14), true, false},
  };
  EXPECT_EQ(t.controls.size(), cases.size());
  for (const ControlCase& c : cases) {
    const ControlTemplate* control = t.FindControl(c.id);
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(control->kind, c.kind) << c.id;
    EXPECT_EQ(control->text, c.text) << c.id;
    EXPECT_EQ(control->rect, c.rect) << c.id;
    EXPECT_EQ((control->style & style::kVisible) != 0, c.visible) << c.id;
    EXPECT_EQ((control->style & style::kDisabled) != 0, c.disabled) << c.id;
  }
}

TEST(AboutBoxTemplateTest, ShowsTheIconNameAndVersion) {
  const DialogTemplate& t = AboutBoxTemplate();
  EXPECT_EQ(t.id, 100u);
  EXPECT_EQ(t.caption, "About Zentrel");
  EXPECT_EQ(t.size, (Size{264, 56}));
  bool icon = false, version = false, ok = false;
  for (const ControlTemplate& c : t.controls) {
    icon = icon || (c.kind == ControlKind::Icon && c.iconResource == kProgramIconId);
    version = version || c.text == "Zentrel Version 1.06.05";
    ok = ok || (c.id == IDOK && c.text == "OK");
  }
  EXPECT_TRUE(icon && version && ok);
}

// --- The window on an emulated notebook -------------------------------------------------

class MainWindowTest : public ::testing::Test {
 protected:
  // The order counts: UsePaths and the program folder need machine_.Folder(), and RunOptions is
  // changed last so that the defaults do not overwrite it. A failed ASSERT here makes GoogleTest
  // skip the test body.
  void SetUp() override {
    ResetRunState();
    StoreDefaultOptions();
    tools::MachineSpec machineSpec;
    machineSpec.rom = tools::DefaultRomSpec(layout::Kind::Corvane);
    ASSERT_TRUE(machine_.Start(machineSpec));
    // The program folder holds "update", whose whole file is the new image.
    programDir_ = machine_.Folder() + "/program/";
    fs::create_directories(programDir_);
    ASSERT_TRUE(testing::WriteProgramFileOf(machine_.MachineFolder() + "/new.bin", programDir_ + "update"));
    UsePaths(programDir_ + "update");
    // Off by default, since the window would otherwise start the flash sequence as it opens; the
    // tests that want that turn it on themselves.
    RunOptions.autoFlash = 0;
  }
  // The windows are locals of the test body and gone by now, so the main-window pointer must not
  // outlive them.
  void TearDown() override {
    platform::SetModuleFileNameForTesting(std::nullopt);
    SetMainWnd(nullptr);
  }

  // As start-up builds them for a module at `module`.
  void UsePaths(const std::string& module) {
    platform::SetModuleFileNameForTesting(module);
    // For "/a/program/update" the folder is "/a/program/", slash kept, and the name "update".
    // Without a slash rfind gives npos, whose + 1 wraps to 0: the folder is empty and the whole
    // string is the name.
    const size_t slash = module.rfind('/');
    RunOptions.programDir = module.substr(0, slash + 1);
    const std::string name = module.substr(slash + 1);
    // snprintf cuts a name too long for exeName and still ends it with a null; SetApplicationName
    // gets the name uncut.
    std::snprintf(RunOptions.exeName, sizeof RunOptions.exeName, "%s", name.c_str());
    RunOptions.settingsPath = RunOptions.programDir + "setting.ini";
    platform::SetApplicationName(name);
  }

  std::string RegistryText() const { return testing::ReadTextFile(root_.path() + "/registry.reg"); }
  static std::optional<std::string> RunValue() {
    std::string value;
    if (!platform::RegGetString(platform::HKEY_LOCAL_MACHINE, kRunKey, kRunValue, &value)) return std::nullopt;
    return value;
  }

  // Shows the window modally; `whileShown` runs once it is idle, then Exit closes it.
  intptr_t ShowAndThen(CZentrelDlg& window, std::function<void(CZentrelDlg&)> whileShown) {
    // Set up before DoModal, which does not return until the window closes. The callback may have
    // ended the window itself, so Exit is clicked only if the window still exists and no end was
    // requested.
    host_.WhenShown(kTemplateId, [&window, whileShown](CWnd&) {
      whileShown(window);
      if (window.IsWindow() && !window.EndRequested()) {
        if (CWnd* exit = window.GetDlgItem(kExitId)) host_input::Click(*exit);
      }
    });
    SetMainWnd(&window);
    return window.DoModal();
  }

  TestHost host_;
  pagetest::EmulatedMachine machine_;
  testing::ScopedSystemRoot root_;  // this test's own, after the machine's
  std::string programDir_;
};

TEST_F(MainWindowTest, InitialisationPreparesTheWindowAndItsSheet) {
  CZentrelDlg window;
  bool checked = false;
  const intptr_t result = ShowAndThen(window, [&](CZentrelDlg& w) {
    checked = true;
    EXPECT_EQ(w.GetWindowText(), "Zentrel V1.06.05");
    // An ASSERT in this lambda leaves the lambda and not the test; ShowAndThen then clicks Exit,
    // so the modal loop still ends.
    ASSERT_NE(w.SystemMenu(), nullptr);
    const std::vector<MenuItem>& items = w.SystemMenu()->Items();
    // Needed before the size() - 2 below, which is unsigned and would wrap. Just the last two
    // entries are checked, as the system's own commands may come before them.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[items.size() - 2].flags, MF_SEPARATOR);
    EXPECT_EQ(items.back().id, kAboutCommand);
    EXPECT_EQ(items.back().text, "&About Zentrel...");
    EXPECT_EQ(w.GetIcon(TRUE), kProgramIconId);
    EXPECT_EQ(w.GetIcon(FALSE), kProgramIconId);
    EXPECT_EQ(w.SendMessage(WM_QUERYDRAGICON), static_cast<LRESULT>(kProgramIconId));

    // The sheet lies where the hidden frame marks its place.
    CPropertySheetPage& sheet = w.propertySheet;
    ASSERT_TRUE(sheet.IsWindow());
    EXPECT_EQ(sheet.GetParent(), &w);
    EXPECT_TRUE(sheet.GetStyle() & style::kChild);
    EXPECT_TRUE(sheet.GetStyle() & style::kTabStop);
    EXPECT_TRUE(sheet.GetExStyle() & exstyle::kControlParent);
    EXPECT_TRUE(sheet.IsWindowVisible());
    const CWnd* frame = w.GetDlgItem(kSheetFrameId);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(sheet.WindowRect(), frame->WindowRect());

    // The four pages in order; only the active General page has its window yet.
    ASSERT_EQ(sheet.GetPageCount(), 4);
    EXPECT_EQ(sheet.GetPage(0), &sheet.generalPage);
    EXPECT_EQ(sheet.GetPage(1), &sheet.keepDataPage);
    EXPECT_EQ(sheet.GetPage(2), &sheet.verifyPage);
    EXPECT_EQ(sheet.GetPage(3), &sheet.aboutPage);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_TRUE(sheet.generalPage.IsWindow());
    // A page gets its window when it is selected, which is why the Keep Data tests call SelectPage
    // before they touch a control.
    EXPECT_FALSE(sheet.keepDataPage.IsWindow());
    const std::vector<std::string> romLines = host_.ListContents(general_page::kTemplateId,
                                                                 general_page::kRomInfoListId);
    ASSERT_FALSE(romLines.empty());
    EXPECT_NE(romLines[1].find("V1.20"), std::string::npos) << romLines[1];
    // Without autoFlash nothing is loaded and nothing is asked.
    EXPECT_EQ(RunOptions.imageLoaded, 0);
  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(host_.Boxes().empty());
  EXPECT_FALSE(host_.WasCreated(137));
}

TEST_F(MainWindowTest, TheLogoShowsFirstWhenAskedFor) {
  // The logo waits on a 2000 ms timer; the virtual clock lets it expire without a real wait.
  host_.UseVirtualTime();
  RunOptions.showLogo = 1;
  CZentrelDlg window;
  ShowAndThen(window, [](CZentrelDlg&) {});
  const std::vector<uint32_t>& shown = host_.ShownTemplates();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 137u);
  const auto logo = std::find(shown.begin(), shown.end(), 137u);
  const auto main = std::find(shown.begin(), shown.end(), kTemplateId);
  EXPECT_LT(logo, main);
  // It closed at its own timer, two seconds in.
  EXPECT_GE(host_.VirtualTimeElapsed(), std::chrono::milliseconds(2000));
}

// autoFlash: the window loads the program's own image and starts the flash sequence,
// which asks first; Cancel ends the sequence, which closes the window.
TEST_F(MainWindowTest, AutomaticFlashLoadsAppliesTheKeepMaskAndStarts) {
  struct Case {
    int keepAll;
    uint32_t keepBits;  // of the mask 0x1F8FDC00 set when the question is asked
  };
  for (const Case& c : {Case{0, flags::kKeepDmi | flags::kKeepBootBlock}, Case{1, flags::kKeepAllInteractive}}) {
    // SetUp ran once for both passes, so the second has to clear what the first left in the
    // options, flags and paths.
    ResetRunState();
    StoreDefaultOptions();
    UsePaths(programDir_ + "update");
    RunOptions.autoFlash = 1;
    RunOptions.keepAll = c.keepAll;
    uint32_t flagsWhenAsked = 0;
    // -1 matches neither possible value, so a question that never came is told from an image that
    // was not loaded.
    int loadedWhenAsked = -1;
    // Sits in front of the host's own handler: it notes the state, then passes the box on
    // unchanged, so the scripted answer and the host's list of boxes still work. The state has to
    // be read at this moment, after the load and before the sequence ends. If several boxes came,
    // the last reading would stay, which matches Boxes().back() below.
    struct Recorder : platform::MessageBoxHandler {
      platform::MessageBoxHandler* host = nullptr;
      std::function<void()> onBox;
      int ShowMessageBox(platform::WindowHandle owner, std::string_view text, std::string_view caption,
                         unsigned style) override {
        onBox();
        return host->ShowMessageBox(owner, text, caption, style);
      }
    } recorder;
    recorder.onBox = [&] {
      flagsWhenAsked = ProgramFlags;
      loadedWhenAsked = RunOptions.imageLoaded;
    };
    recorder.host = platform::SetMessageBoxHandler(&recorder);
    host_.AnswerNextBox(IDCANCEL);
    CZentrelDlg window;
    SetMainWnd(&window);
    const intptr_t result = window.DoModal();  // closed by the sequence, not by Exit
    // The host's handler goes back before recorder leaves its scope at the end of the pass.
    platform::SetMessageBoxHandler(recorder.host);

    EXPECT_EQ(result, IDCANCEL) << c.keepAll;
    ASSERT_FALSE(host_.Boxes().empty());
    EXPECT_EQ(host_.Boxes().back().text, LoadStringResource(strings::kConfirmUpdate));
    EXPECT_EQ(loadedWhenAsked, 1);
    // Masked, as other program flags may be set. With keepAll 0 the two default keeps remain; with
    // 1 the whole mask is set.
    EXPECT_EQ(flagsWhenAsked & flags::kKeepAllInteractive, c.keepBits) << std::hex << flagsWhenAsked;
    // The leading newline ties the match to the start of a line in the event log. No such line
    // means that Cancel came before any programming.
    EXPECT_FALSE(machine_.Events().find("\nprogram ") != std::string::npos);
    EXPECT_EQ(ExitCode, 0);
  }
}

TEST_F(MainWindowTest, TheSystemMenuOpensTheAboutBox) {
  struct Case {
    UINT command;
    bool aboutShown;
  };
  // The low four bits of a WM_SYSCOMMAND parameter belong to the system, so kAboutCommand | 0x3
  // must still open the box.
  for (const Case& c : {Case{kAboutCommand, true}, Case{kAboutCommand | 0x3, true}, Case{SC_MOVE, false}}) {
    CZentrelDlg window;
    bool stillOpen = false;
    // Arranged beforehand: the About box is modal, so the SendMessage below returns once OK has
    // closed it. For SC_MOVE no click is left waiting.
    if (c.aboutShown) host_.ClickWhenShown(about_box::kTemplateId, IDOK);
    const size_t shownBefore = host_.ShownTemplates().size();
    ShowAndThen(window, [&](CZentrelDlg& w) {
      w.SendMessage(WM_SYSCOMMAND, c.command);
      stillOpen = w.IsWindow() && !w.EndRequested();
    });
    const std::vector<uint32_t> shown(host_.ShownTemplates().begin() + static_cast<long>(shownBefore),
                                      host_.ShownTemplates().end());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), about_box::kTemplateId), c.aboutShown ? 1 : 0) << c.command;
    EXPECT_TRUE(stillOpen) << c.command;
  }
}

TEST_F(MainWindowTest, OtherSystemCommandsBehaveAsUsual) {
  CZentrelDlg window;
  bool minimised = false;
  // Registered directly and not through ShowAndThen, because this window is ended by its close
  // control and not by Exit; both give IDCANCEL.
  host_.WhenShown(kTemplateId, [&](CWnd& w) {
    w.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    minimised = w.IsIconic() != FALSE;
    host_input::Close(w);
  });
  SetMainWnd(&window);
  EXPECT_EQ(window.DoModal(), IDCANCEL);
  EXPECT_TRUE(minimised);
  EXPECT_FALSE(host_.WasCreated(about_box::kTemplateId));
}

TEST_F(MainWindowTest, HelpShowsTheUsageText) {
  CZentrelDlg window;
  ShowAndThen(window, [](CZentrelDlg& w) { pagetest::ClickNow(w, kHelpId); });
  ASSERT_EQ(host_.Boxes().size(), 1u);
  const TestHost::Box& box = host_.Boxes()[0];
  EXPECT_EQ(box.text, LoadStringResource(strings::kUsage));
  EXPECT_EQ(box.caption, "Zentrel V1.06.05");  // the window's caption, not the file name
  EXPECT_EQ(box.style, MB_OK | MB_ICONINFORMATION);
}

TEST_F(MainWindowTest, SaveSettingWritesTheChoicesBesideTheProgram) {
  CZentrelDlg window;
  ShowAndThen(window, [](CZentrelDlg& w) {
    // Set straight in ProgramFlags, so the file must be built from the flags. The DMI flag is left
    // out, and its key is written as "0" and not omitted.
    ProgramFlags = flags::kKeepPassword | flags::kVerifySize | flags::kReboot;
    pagetest::ClickNow(w, kSaveSettingId);
  });
  const std::string ini = programDir_ + "setting.ini";
  // The default is an empty string, so a key missing from the file cannot pass for "0".
  auto read = [&](const char* section, const char* key) {
    char value[16] = {};
    platform::GetPrivateProfileStringA(section, key, "", value, sizeof value, ini);
    return std::string(value);
  };
  EXPECT_EQ(read("KEEP_DATA", "KEEPPASSWORD"), "1");
  EXPECT_EQ(read("KEEP_DATA", "KEEPDMIDATA"), "0");
  EXPECT_EQ(read("VERIFY_FUNCTION", "VERIFYSIZE"), "1");
  EXPECT_EQ(read("FUNCTION", "REBOOT"), "1");
}

// A choice made on the Keep Data page and saved is what the next run starts with.
TEST_F(MainWindowTest, AKeepChoiceSavedIsReadBackByTheNextRun) {
  CZentrelDlg window;
  ShowAndThen(window, [](CZentrelDlg& w) {
    host_input::SelectPage(w.propertySheet, 1);
    pagetest::PumpAll();
    CKeepDataPage& keep = w.propertySheet.keepDataPage;
    ASSERT_TRUE(keep.IsWindow());
    ASSERT_TRUE(keep.GetDlgItem(keep_data_page::kPasswordId)->IsWindowEnabled());
    pagetest::ClickNow(keep, keep_data_page::kPasswordId);
    pagetest::ClickNow(w, kSaveSettingId);
  });
  // Saving left the option itself at 0, and the defaults are stored again below, so the 1 read at
  // the end can only have come from the file.
  EXPECT_EQ(RunOptions.keepPassword, 0);
  StoreDefaultOptions();
  LoadSettings();
  EXPECT_EQ(RunOptions.keepPassword, 1);
}

// A minimised window paints the program icon in the middle of its client area.
class IconRecordingDC : public CDC {
 public:
  bool DrawIcon(int x, int y, HICON icon) override {
    icons.push_back({x, y, icon});
    return true;
  }
  struct Drawn {
    int x, y;
    HICON icon;
  };
  std::vector<Drawn> icons;
};

TEST_F(MainWindowTest, AMinimisedWindowPaintsItsIconCentred) {
  CZentrelDlg window;
  ShowAndThen(window, [](CZentrelDlg& w) {
    IconRecordingDC normal;
    PaintWindow(w, normal);
    EXPECT_TRUE(normal.icons.empty());

    host_input::SetMinimized(w, true);
    ASSERT_TRUE(w.IsIconic());
    IconRecordingDC minimised;
    PaintWindow(w, minimised);
    ASSERT_EQ(minimised.icons.size(), 1u);
    Rect client;
    w.GetClientRect(&client);
    // The + 1 rounds an odd gap up: a client width of 35 and an icon of 32 give (35 - 32 + 1) / 2
    // = 2, and a width of 36 gives 5 / 2 = 2 as well.
    EXPECT_EQ(minimised.icons[0].x, (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2);
    EXPECT_EQ(minimised.icons[0].y, (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2);
    EXPECT_EQ(minimised.icons[0].icon, kProgramIconId);
    host_input::SetMinimized(w, false);
  });
}

// --- The start-up entry ------------------------------------------------------------------

TEST_F(MainWindowTest, TheCheckBoxShowsWhetherTheEntryExists) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    bool checked;
  };
  // The box reports that an entry exists, not that it names this program: a path elsewhere ticks
  // it. The limit lies at 259 characters, 260 with the terminator; one more and the entry counts
  // as absent, though RunValue still reads it whole.
  const std::vector<Case> cases = {
      {"absent", std::nullopt, false},
      {"present", std::string("/opt/elsewhere/zentrel"), true},
      {"longest readable", std::string(259, 'x'), true},
      {"too long to read", std::string(260, 'x'), false},
  };
  for (const Case& c : cases) {
    // All passes share one registry, so the entry of the pass before is removed first.
    platform::RegDeleteValue(platform::HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
    if (c.value) {
      ASSERT_TRUE(platform::RegSetString(platform::HKEY_LOCAL_MACHINE, kRunKey, kRunValue, *c.value));
    }
    CZentrelDlg window;
    UINT shown = BST_INDETERMINATE;
    ShowAndThen(window, [&](CZentrelDlg& w) { shown = w.IsDlgButtonChecked(kStartupBoxId); });
    EXPECT_EQ(shown, c.checked ? BST_CHECKED : BST_UNCHECKED) << c.name;
    // Looking does not change it.
    EXPECT_EQ(RunValue(), c.value) << c.name;
  }
}

// Ticking writes the running program's path under its fixed value name; clearing
// removes it. The path is start-up's own, for modules whose folders carry any name.
TEST_F(MainWindowTest, TickingWritesTheRunningProgramAndClearingRemovesIt) {
  const std::vector<std::string> modules = {
      machine_.Folder() + "/zentrel/zentrel",
      machine_.Folder() + "/Zentrel32/bin/Zentrel32.exe/update-1.06",
      // Longer than the 51 characters exeName keeps: the whole name is written.
      machine_.Folder() + "/bin/zentrel-bios-update-for-the-notebook-series-n1000-version-1.21",
      machine_.Folder() + "/BIOS 100% new/update",
      "",  // the test program itself, as the system runs it
  };
  for (const std::string& module : modules) {
    ResetRunState();
    if (!module.empty()) {
      fs::create_directories(fs::path(module).parent_path());
      fs::copy_file(programDir_ + "update", module, fs::copy_options::overwrite_existing);
      platform::SetModuleFileNameForTesting(module);
    } else {
      platform::SetModuleFileNameForTesting(std::nullopt);
    }
    platform::NamedMutex lock;
    ASSERT_EQ(RunStartup({}, lock), StartupResult::Continue);
    RunOptions.autoFlash = 0;
    const std::string expected =
        module.empty() ? fs::canonical("/proc/self/exe").string() : module;
    ASSERT_EQ(StartupEntryCommand(), expected);

    CZentrelDlg window;
    std::string afterTick, afterClear, entry;
    bool entryLeft = true;
    ShowAndThen(window, [&](CZentrelDlg& w) {
      pagetest::ClickNow(w, kStartupBoxId);
      afterTick = RegistryText();
      const std::string entryPath = platform::AutostartEntryPath();
      entry = entryPath.empty() ? std::string() : testing::ReadTextFile(entryPath);
      EXPECT_EQ(w.IsDlgButtonChecked(kStartupBoxId), BST_CHECKED);
      EXPECT_EQ(RunValue(), expected);
      pagetest::ClickNow(w, kStartupBoxId);
      afterClear = RegistryText();
      entryLeft = !entryPath.empty() && fs::exists(entryPath);
      EXPECT_EQ(w.IsDlgButtonChecked(kStartupBoxId), BST_UNCHECKED);
    });
    // The desktop's autostart entry runs the same program at log-in, and goes with the value.
    if (!platform::AutostartEntryPath().empty()) {  // on Windows the Run value itself starts it
      EXPECT_NE(entry.find("\nExec=" + platform::DesktopExecArgument(expected) + "\n"), std::string::npos) << entry;
      EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << entry;
      EXPECT_FALSE(entryLeft);
    }
    EXPECT_NE(afterTick.find(std::string("[") + kRunKeyPath + "]\r\n\"Zentrel32\"=\"" + expected + "\"\r\n"),
              std::string::npos)
        << afterTick;
    EXPECT_TRUE(fs::exists(expected));
    EXPECT_EQ(afterClear.find("Zentrel32"), std::string::npos) << afterClear;
    EXPECT_EQ(RunValue(), std::nullopt);
    // Clearing an entry that is not there changes nothing and shows nothing.
    EXPECT_TRUE(host_.Boxes().empty());
  }
}

// Where the autostart entry cannot be written (here a file stands where its folder
// belongs), the run says nothing, the Run value stays as it was and the box keeps the
// user's tick.
TEST_F(MainWindowTest, AnAutostartEntryThatCannotBeWrittenLeavesTheRunValueAsItWas) {
  if (platform::AutostartEntryPath().empty()) GTEST_SKIP() << "the Run value itself starts the program here";
  platform::NamedMutex lock;
  ASSERT_EQ(RunStartup({}, lock), StartupResult::Continue);
  RunOptions.autoFlash = 0;
  const fs::path folder = fs::path(platform::AutostartEntryPath()).parent_path();
  fs::create_directories(folder.parent_path());
  ASSERT_TRUE(testing::WriteTextFile(folder.string(), "not a folder\n"));
  CZentrelDlg window;
  UINT afterTick = BST_INDETERMINATE;
  ShowAndThen(window, [&](CZentrelDlg& w) {
    pagetest::ClickNow(w, kStartupBoxId);
    afterTick = w.IsDlgButtonChecked(kStartupBoxId);
  });
  EXPECT_EQ(afterTick, BST_CHECKED);
  EXPECT_EQ(RunValue(), std::nullopt);
  EXPECT_TRUE(host_.Boxes().empty());
}

// An Exec line's argument as the desktop entry format quotes it.
TEST(DesktopExecArgument, QuotesWhatTheSpecificationReserves) {
  if (platform::AutostartEntryPath().empty()) GTEST_SKIP() << "no desktop entries here";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/lib/zentrel/zentrel", "/usr/lib/zentrel/zentrel"},
      {"/media/BIOS disk/update", "\"/media/BIOS disk/update\""},
      {"/opt/100%/update", "/opt/100%%/update"},
      {"/a\"b`c$d\\e", "\"/a\\\"b\\`c\\$d\\\\e\""},
      {"/x/it's", "\"/x/it's\""},
      {"", "\"\""},
  };
  for (const auto& [argument, quoted] : cases) EXPECT_EQ(platform::DesktopExecArgument(argument), quoted) << argument;
}

// --- Notification area, image-loaded message, suspend ------------------------------------

TEST_F(MainWindowTest, OkHidesTheWindowInTheNotificationAreaUntilADoubleClick) {
  CZentrelDlg window;
  ShowAndThen(window, [&](CZentrelDlg& w) {
    // Called directly because the template's OK button is hidden and disabled. The window is
    // hidden but not destroyed.
    w.OnOK();
    EXPECT_FALSE(w.IsShown());
    EXPECT_TRUE(w.IsWindow());
    ASSERT_EQ(host_.TrayRequests().size(), 1u);
    // A copy, since the double click adds a second record and could move the first in memory.
    const TestHost::TrayRecord added = host_.TrayRequests()[0];
    EXPECT_EQ(added.action, NIM_ADD);
    EXPECT_EQ(added.data.cbSize, 488u);
    EXPECT_EQ(added.data.hWnd, &w);
    EXPECT_EQ(added.data.uID, 128u);
    EXPECT_EQ(added.data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    EXPECT_EQ(added.data.uCallbackMessage, kTrayIconMessage);
    EXPECT_EQ(added.data.hIcon, kProgramIconId);
    EXPECT_STREQ(added.data.szTip, "Zentrel");

    // A single click does nothing; the double click brings the window back.
    host_input::NotifyIconEvent(added.data, WM_LBUTTONUP);
    // The queue is drained before the check; otherwise an event still waiting there would make it
    // pass for the wrong reason.
    pagetest::PumpAll();
    EXPECT_FALSE(w.IsShown());
    EXPECT_EQ(host_.TrayRequests().size(), 1u);
    host_input::NotifyIconEvent(added.data, WM_LBUTTONDBLCLK);
    pagetest::PumpAll();
    EXPECT_TRUE(w.IsShown());
    ASSERT_EQ(host_.TrayRequests().size(), 2u);
    EXPECT_EQ(host_.TrayRequests()[1].action, NIM_DELETE);
    EXPECT_EQ(host_.TrayRequests()[1].data.uID, 128u);
  });
}

TEST_F(MainWindowTest, AnImageLoadRefreshesTheKeepChoicesOnceThePageIsReady) {
  struct Case {
    bool ready;
    UINT forceUpdateAll;  // after the message
  };
  for (const Case& c : {Case{true, BST_CHECKED}, Case{false, BST_UNCHECKED}}) {
    // The pass before set two keeps to 0; the ASSERT on kForceUpdateAllId below needs the defaults
    // back.
    StoreDefaultOptions();
    CZentrelDlg window;
    ShowAndThen(window, [&](CZentrelDlg& w) {
      host_input::SelectPage(w.propertySheet, 1);
      pagetest::PumpAll();
      CKeepDataPage& keep = w.propertySheet.keepDataPage;
      ASSERT_TRUE(keep.IsWindow());
      // The default keeps (DMI, boot block) leave "Force to update All BIOS" off.
      ASSERT_EQ(keep.IsDlgButtonChecked(keep_data_page::kForceUpdateAllId), BST_UNCHECKED);
      // Options with nothing to keep, as a new image's option string may leave them.
      RunOptions.keepDmiData = 0;
      RunOptions.keepBootBlock = 0;
      // Written after the page has opened, so that the value under test is the one in force when
      // the message arrives.
      RunOptions.keepDataPageReady = c.ready ? 1 : 0;
      // Posted, so it is handled when PumpAll runs. With nothing left to keep, a refresh ticks the
      // box; when the page is not marked ready, the message leaves it as it was.
      w.PostMessage(kImageLoadedMessage);
      pagetest::PumpAll();
      EXPECT_EQ(keep.IsDlgButtonChecked(keep_data_page::kForceUpdateAllId), c.forceUpdateAll) << c.ready;
    });
  }
}

TEST_F(MainWindowTest, ASuspendQueryIsRefusedOnlyWhileFlashing) {
  struct Case {
    int flashInProgress;
    WPARAM code;
    LRESULT expected;
  };
  const std::vector<Case> cases = {
      {1, PBT_APMQUERYSUSPEND, BROADCAST_QUERY_DENY},
      {0, PBT_APMQUERYSUSPEND, TRUE},
      {1, 0x7 /* resume */, TRUE},
  };
  CZentrelDlg window;
  ShowAndThen(window, [&](CZentrelDlg& w) {
    for (const Case& c : cases) {
      RunOptions.flashInProgress = c.flashInProgress;
      EXPECT_EQ(w.SendMessage(WM_POWERBROADCAST, c.code), c.expected) << c.flashInProgress << " " << c.code;
    }
    RunOptions.flashInProgress = 0;
  });
}

// A whole interactive update: a suspend query that arrives while the ROM is being
// programmed is refused; the same query after the update is let through.
class SuspendRecordingWindow : public CZentrelDlg {
 public:
  // The base class answers first and the override keeps the result. answered is set last, so that
  // when the worker sees it true the reply has already been given.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    const LRESULT result = CZentrelDlg::WindowProc(message, wParam, lParam);
    if (message == WM_POWERBROADCAST) {
      answers.push_back(result);
      answered = true;
    }
    return result;
  }
  std::vector<LRESULT> answers;
  // Set on the window's thread and polled by the worker, hence atomic; answers is read by the test
  // after DoModal has returned.
  std::atomic<bool> answered{false};
};

// The service table holds plain function pointers, which carry no captures, so the replacement
// finds the window and the real function here. Both must be set before DoModal starts the worker.
SuspendRecordingWindow* programmingWindow = nullptr;
bool (*realProgramFlashRom)() = nullptr;

// Runs on the worker thread: asks the window, waits for its answer, then programs.
bool ProgramWhileAskingToSuspend() {
  // Posted and not sent, so the worker waits in the loop below; the wait ends when the window
  // thread handles the message, which therefore has to keep pumping while a flash runs.
  // Programming starts after that, so the query falls in the time when suspending must be refused.
  programmingWindow->PostMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND);
  while (!programmingWindow->answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return realProgramFlashRom();
}

TEST_F(MainWindowTest, AWholeUpdateRefusesToSuspendWhileProgramming) {
  RunOptions.autoFlash = 1;
  // A copy of the active table with one entry replaced, so the other steps run as usual. The copy
  // is a local and has to stay alive until the former table is restored after DoModal.
  FlashServices services = ActiveFlashServices();
  realProgramFlashRom = services.programFlashRom;
  services.programFlashRom = &ProgramWhileAskingToSuspend;
  const FlashServices* previous = SetFlashServicesForTesting(&services);

  SuspendRecordingWindow window;
  programmingWindow = &window;
  host_.AnswerNextBox(IDOK);      // update
  host_.AnswerNextBox(IDCANCEL);  // no reboot now
  SetMainWnd(&window);
  window.DoModal();
  SetFlashServicesForTesting(previous);

  // The real function ran after the question and wrote to the emulated machine. One answer in the
  // list means one query, and it was refused.
  EXPECT_NE(machine_.Events().find("\nprogram "), std::string::npos) << machine_.Events();
  EXPECT_EQ(window.answers, std::vector<LRESULT>{BROADCAST_QUERY_DENY});
  EXPECT_EQ(RunOptions.flashInProgress, 0);
  // After the update the window (or its successor) lets the system sleep.
  CZentrelDlg after;
  // Off again, so that this second window stays idle and is closed by Exit.
  RunOptions.autoFlash = 0;
  ShowAndThen(after, [](CZentrelDlg& w) {
    EXPECT_EQ(w.SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND), TRUE);
  });
}

}  // namespace
}  // namespace zentrel::ui
