// Every page and dialog as the system draws it (under wine, on the virtual X server):
// each window's picture is taken from the screen where it shows, and something was
// drawn in it. With ZENTREL_SCREENSHOTS naming a folder, each picture is saved there
// as windows-<name>.bmp (scripts/screenshots-windows makes PNGs of them).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "records/string_table.h"
#include "platform/host/environment.h"
#include "platform/win32api/message_box.h"
#include "ui/framework/message_queue.h"
#include "ui/pages/about_box.h"
#include "ui/pages/file_name_dialog.h"
#include "ui/pages/general_page.h"
#include "ui/pages/logo_dialog.h"
#include "ui/pages/main_window.h"
#include "ui/pages/password_dialog.h"
#include "ui/pages/progress_dialog.h"
#include "screen_picture.h"
#include "win32_host_fixture.h"
#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32test {
namespace {

using win32::HWND;

HWND H(void* hwnd) { return static_cast<HWND>(hwnd); }

// Every picture goes through Shoot, and shots counts them. The windows are mostly photographed
// inside scripted actions, so comparing the count at a test's end also catches an action that
// never ran.
class ScreenshotsTest : public ProgramTest {
 protected:
  // Takes, checks and keeps a top-level window's picture.
  void Shoot(const std::string& name, void* window) {
    SCOPED_TRACE(name);
    // A failed ASSERT returns from Shoot alone. The calling action goes on and closes its window,
    // and the missing shot shows up in the final count.
    ASSERT_TRUE(::IsWindowVisible(H(window)));
    // Pump is handed over so that the framework's own messages are delivered too between the
    // repaint and the copy from the screen.
    const Picture picture = TakePicture(window, Pump);
    RECT client{};
    ::GetClientRect(H(window), &client);
    EXPECT_TRUE(Drawn(picture));
    // The picture covers the window's whole rectangle with its frame, so it can be no smaller than
    // the client area.
    EXPECT_GE(picture.width, client.right);
    EXPECT_GE(picture.height, client.bottom);
    ++shots;
    const char* folder = platform::EnvironmentValue("ZENTREL_SCREENSHOTS");
    // With the variable unset or empty nothing is written. SaveBitmap only opens the file and
    // creates no folder, so the folder must exist: for C:\shots and about-box the file is
    // C:\shots\windows-about-box.bmp.
    if (folder && *folder) EXPECT_TRUE(SaveBitmap(picture, std::string(folder) + "\\windows-" + name + ".bmp"));
  }
  int shots = 0;
};

TEST_F(ScreenshotsTest, TheMainWindowWithEachOfItsTabsAndTheAboutBox) {
  const char* names[] = {"main-window-general", "main-window-keep-data", "main-window-verify", "main-window-about"};
  CZentrelDlg window;
  WindowScript script;
  // This entry leaves the script's list before its action runs, so the ticks that arrive during
  // the action can serve the entries added inside it.
  script.WhenShown(main_window::kTemplateId, [&](CWnd&) {
    // An image loaded, so both information lists and the status list hold lines.
    script.WhenShown(file_name_dialog::kTemplateId, [&](CWnd& dialog) {
      ::SetWindowTextA(H(ControlHandle(dialog, file_name_dialog::kNameEditId)),
                       (machine->MachineFolder() + "\\new.bin").c_str());
      ClickButton(ControlHandle(dialog, IDOK));
    });
    // The click is a sent message and returns only after its handler has, so the answer to the
    // file name dialog has to be registered before it.
    ClickButton(ControlHandle(*window.propertySheet.GetPage(0), general_page::kLoadButtonId));
    Pump();
    for (int tab = 0; tab < 4; ++tab) {
      // The names array follows the sheet's tab order, so a tab moved or added there needs the
      // same change here and in the loop's bound.
      host_input::SelectPage(window.propertySheet, tab);
      Pump();
      Shoot(names[tab], HandleOf(window));
    }
    script.WhenShown(about_box::kTemplateId, [&](CWnd& about) {
      Shoot("about-box", HandleOf(about));
      ClickButton(ControlHandle(about, IDOK));
    });
    ::SendMessageA(H(HandleOf(window)), WM_SYSCOMMAND, main_window::kAboutCommand, 0);
    Pump();
    ClickButton(ControlHandle(window, main_window::kExitId));
  });
  SetMainWnd(&window);
  EXPECT_EQ(window.DoModal(), IDCANCEL);
  // Four tabs and the about box.
  EXPECT_EQ(shots, 5);
}

TEST_F(ScreenshotsTest, TheSmallDialogsAndTheBoxes) {
  {
    CPasswordDlg dialog;
    // Each block has its own script, destroyed at the block's end, because only the script
    // constructed last is served by the ticks.
    WindowScript script;
    script.WhenShown(password_dialog::kTemplateId, [&](CWnd&) {
      host_input::TypeText(*dialog.GetDlgItem(password_dialog::kEditId), "secret");
      Pump();
      Shoot("password-dialog", HandleOf(dialog));
      dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
  }
  {
    CFileNameDlg dialog;
    dialog.chosenFileName = "C:\\BIOS\\new.bin";
    WindowScript script;
    script.WhenShown(file_name_dialog::kTemplateId, [&](CWnd&) {
      Shoot("file-name-dialog", HandleOf(dialog));
      ClickButton(ControlHandle(dialog, IDCANCEL));
    });
    dialog.DoModal();
  }
  {
    CProgressDlg dialog;
    // This dialog is not run by DoModal, so the test's body keeps control and takes the picture
    // without a script.
    ASSERT_TRUE(dialog.Create());
    dialog.Show(true);
    dialog.SetPos(12000);
    Pump();
    Shoot("progress-dialog", HandleOf(dialog));
  }
  {
    CLogoDlg dialog;
    WindowScript script;
    script.WhenShown(logo_dialog::kTemplateId, [&](CWnd&) {
      RECT client{};
      ::GetClientRect(H(HandleOf(dialog)), &client);
      // The client area has to match the logo exactly: a frame or caption that took space from it
      // would show here.
      EXPECT_EQ(client.right, kLogoWidth);
      EXPECT_EQ(client.bottom, kLogoHeight);
      Shoot("logo-screen", HandleOf(dialog));
      dialog.EndDialog(0);
    });
    dialog.DoModal();
  }
  {
    WindowScript script;
    // The box is found by its caption alone, so this text must equal the one passed to MessageBoxA
    // below.
    script.WhileBoxShown("Zentrel Warning", [&](void* box) {
      Shoot("message-box", box);
      ClickButton(::GetDlgItem(H(box), IDOK));
      // True takes the entry off; with false the action would run again on a later tick while the
      // box still shows.
      return true;
    });
    EXPECT_EQ(platform::MessageBoxA(nullptr, LoadStringResource(strings::kConfirmUpdate), "Zentrel Warning",
                                    MB_OKCANCEL | MB_ICONWARNING | MB_TOPMOST),
              IDOK);
  }
  {
    // The Help button's box: the usage text in two columns.
    WindowScript script;
    // The call below passes no caption; the box is looked for under the application's name.
    script.WhileBoxShown(platform::ApplicationName(), [&](void* box) {
      Shoot("help-box", box);
      ClickButton(::GetDlgItem(H(box), IDOK));
      return true;
    });
    EXPECT_EQ(platform::AfxMessageBox(LoadStringResource(strings::kUsage), MB_OK | MB_ICONINFORMATION), IDOK);
  }
  // Password, file name, progress, logo, message box and help box.
  EXPECT_EQ(shots, 6);
}

}  // namespace
}  // namespace zentrel::ui::win32test
