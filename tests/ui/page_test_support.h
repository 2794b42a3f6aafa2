// What the tests of the property pages share: a window standing in for the main
// window with a property sheet of the pages under test, the check and enable state
// of boxes compared in one go, and an emulated machine served in this process.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "records/run_options.h"
#include "records/run_state.h"
#include "driver/in_process_driver.h"
#include "firmware/request_channel.h"
#include "firmware/rom_readback.h"
#include "platform/win32api/message_box.h"
#include "platform/modules/module_path.h"
#include "platform/win32api/platform_version.h"
#include "support/program_file.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "tools/rom_builder.h"
#include "ui/framework/framework.h"

namespace zentrel::ui::pagetest {

inline const DialogTemplate& MainWindowTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 102;
    d.caption = "Zentrel";
    d.size = {380, 280};
    d.controls = {ctl::Make(ControlKind::StaticFrame, 1000, "", Rect::FromXYWH(7, 0, 366, 257), 0, ctl::kHidden)};
    return d;
  }();
  return t;
}

// The main window's part in these tests: it holds the sheet and counts the
// image-loaded messages (0x465) it is sent.
class MainWindowStandIn : public CDialog {
 public:
  MainWindowStandIn() : CDialog(MainWindowTemplate()) {
    MapMessage(kImageLoadedMessage, [this](WPARAM, LPARAM) {
      ++imageLoadedMessages;
      return LRESULT{0};
    });
  }
  ~MainWindowStandIn() override {
    sheet.DestroyWindow();
    if (AfxGetMainWnd() == this) SetMainWnd(nullptr);
  }

  // Creates the window (as the application's main window) and the sheet with the
  // pages; the first page becomes active and is initialised.
  bool Open(std::initializer_list<CPropertyPage*> pages) {
    for (CPropertyPage* page : pages) sheet.AddPage(page);
    if (!Create()) return false;
    SetMainWnd(this);
    ShowWindow(SW_SHOWNORMAL);  // a click reaches only a control the user can see
    return sheet.Create(this) == TRUE;
  }

  CPropertySheet sheet;
  int imageLoadedMessages = 0;
};

// Dispatches everything waiting on the interface thread.
inline void PumpAll() {
  while (ui::PumpOneMessage(nullptr)) {
  }
}

// A click as the user makes it, and its handling.
inline void ClickNow(CWnd& page, int id) {
  CWnd* control = page.GetDlgItem(id);
  ASSERT_NE(control, nullptr) << "no control " << id;
  host_input::Click(*control);
  PumpAll();
}

struct BoxState {
  int id;
  bool checked;
  bool enabled;
};

inline ::testing::AssertionResult BoxesAre(const CWnd& page, const std::vector<BoxState>& expected) {
  std::ostringstream wrong;
  for (const BoxState& box : expected) {
    const CWnd* control = page.GetDlgItem(box.id);
    if (!control) {
      wrong << " [" << box.id << " missing]";
      continue;
    }
    const bool checked = page.IsDlgButtonChecked(box.id) == BST_CHECKED;
    const bool enabled = control->IsWindowEnabled();
    if (checked != box.checked || enabled != box.enabled)
      wrong << " [" << box.id << ": checked " << checked << " enabled " << enabled << ", expected " << box.checked
            << " " << box.enabled << "]";
  }
  if (wrong.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "boxes:" << wrong.str();
}

// A template's controls in order against the expected rows (of any struct with id,
// kind, text and rect): those four of each, then more(control, row) for what a page
// checks beyond them. Wrap the call in ASSERT_NO_FATAL_FAILURE: a count that differs
// ends the comparison.
template <typename Row, typename More>
void ExpectControls(const DialogTemplate& t, const std::vector<Row>& rows, More more) {
  ASSERT_EQ(t.controls.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const ControlTemplate& control = t.controls[i];
    SCOPED_TRACE(row.text + " " + std::to_string(row.id));
    EXPECT_EQ(control.id, row.id);
    EXPECT_EQ(control.kind, row.kind);
    EXPECT_EQ(control.text, row.text);
    EXPECT_EQ(control.rect, row.rect);
    more(control, row);
  }
}

// An emulated notebook served by the in-process driver, with a fresh system root and
// the NT flavour; the test's current directory is its folder while it lives.
class EmulatedMachine {
 public:
  EmulatedMachine() : previousDirectory_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.path());
    platform::SetPlatformIdForTesting(platform::VER_PLATFORM_WIN32_NT);
  }
  ~EmulatedMachine() {
    CloseFlashDevice();
    driver_.Stop();
    platform::SetPlatformIdForTesting(std::nullopt);
    std::filesystem::current_path(previousDirectory_);
  }

  ::testing::AssertionResult Start(const tools::MachineSpec& machineSpec) {
    std::string error;
    if (!tools::WriteMachineFolder(MachineFolder(), machineSpec, &error)) return ::testing::AssertionFailure() << error;
    if (!driver_.Start(MachineFolder(), &error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
  }

  std::string Folder() const { return folder_.path(); }
  std::string MachineFolder() const { return folder_ / "machine"; }
  std::string Events() const { return testing::ReadTextFile(MachineFolder() + "/events.log"); }
  bool Asked(const std::string& title) const {
    return Events().find("request title=" + title + " ") != std::string::npos;
  }

 private:
  testing::TempFolder folder_{"zentrel-pages"};
  testing::ScopedSystemRoot root_;
  testing::ScopedEnvironment machineVariable_{"ZENTREL_MACHINE", folder_ / "machine"};
  std::filesystem::path previousDirectory_;
  driver::InProcessDriver driver_;
};

// The program folder of a run on the machine: its module ("update") carries the
// machine's new image, and the run state holds the paths and options start-up sets
// for it. LeaveProgramFolder undoes it and closes what the run opened.
inline ::testing::AssertionResult EnterProgramFolder(const EmulatedMachine& machine, std::string* programDir) {
  *programDir = machine.Folder() + "/program/";
  std::filesystem::create_directories(*programDir);
  if (!testing::WriteProgramFileOf(machine.MachineFolder() + "/new.bin", *programDir + "update"))
    return ::testing::AssertionFailure() << "the program file could not be written in " << *programDir;
  platform::SetModuleFileNameForTesting(*programDir + "update");
  RunOptions.programDir = *programDir;
  std::snprintf(RunOptions.exeName, sizeof RunOptions.exeName, "%s", "update");
  RunOptions.settingsPath = *programDir + "setting.ini";
  platform::SetApplicationName("Zentrel");
  RunOptions.autoFlash = 0;
  return ::testing::AssertionSuccess();
}

inline void LeaveProgramFolder() {
  CloseFlashDevice();
  FreeRomCopy();
  platform::SetModuleFileNameForTesting(std::nullopt);
  SetMainWnd(nullptr);
}

}  // namespace zentrel::ui::pagetest
