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
#include "win32_host_fixture.h"
#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32test {
namespace {

using win32::HWND;

HWND H(void* hwnd) { return static_cast<HWND>(hwnd); }

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;  // rows bottom first, each padded to 4 bytes
  size_t Stride() const { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }
};

// The window as the screen shows it now, frame and all. The window is brought to the
// front and painted first, and the X server is given time to show what wine drew.
Picture Take(HWND window) {
  ::SetForegroundWindow(window);
  ::SetActiveWindow(window);
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  for (int i = 0; i < 10; ++i) {
    // The window's own messages too: inside a message box's loop nothing else delivers them.
    ::MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&m);
      ::DispatchMessageA(&m);
    }
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  RECT r{};
  ::GetWindowRect(window, &r);
  Picture picture;
  picture.width = r.right - r.left;
  picture.height = r.bottom - r.top;
  if (picture.width <= 0 || picture.height <= 0) return picture;
  picture.bgr.resize(picture.Stride() * static_cast<size_t>(picture.height));
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, picture.width, picture.height);
  HGDIOBJ previous = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, picture.width, picture.height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
  ::SelectObject(memory, previous);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(picture.height), picture.bgr.data(), &info, DIB_RGB_COLORS);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return picture;
}

// More than one colour in it: something was drawn.
bool Drawn(const Picture& picture) {
  if (picture.bgr.size() < 3) return false;
  for (size_t i = 3; i + 2 < picture.bgr.size(); i += 3)
    if (picture.bgr[i] != picture.bgr[0] || picture.bgr[i + 1] != picture.bgr[1] || picture.bgr[i + 2] != picture.bgr[2])
      return true;
  return false;
}

bool SaveBitmap(const Picture& picture, const std::string& path) {
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = picture.width;
  info.biHeight = picture.height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<DWORD>(picture.bgr.size());
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + info.biSizeImage;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool written = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1 &&
                 std::fwrite(picture.bgr.data(), 1, picture.bgr.size(), out) == picture.bgr.size();
  written = std::fclose(out) == 0 && written;
  return written;
}

class ScreenshotsTest : public ProgramTest {
 protected:
  // Takes, checks and keeps a top-level window's picture.
  void Shoot(const std::string& name, void* window) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(::IsWindowVisible(H(window)));
    const Picture picture = Take(H(window));
    RECT client{};
    ::GetClientRect(H(window), &client);
    EXPECT_TRUE(Drawn(picture));
    EXPECT_GE(picture.width, client.right);
    EXPECT_GE(picture.height, client.bottom);
    ++shots;
    const char* folder = platform::EnvironmentValue("ZENTREL_SCREENSHOTS");
    if (folder && *folder) EXPECT_TRUE(SaveBitmap(picture, std::string(folder) + "\\windows-" + name + ".bmp"));
  }
  int shots = 0;
};

TEST_F(ScreenshotsTest, TheMainWindowWithEachOfItsTabsAndTheAboutBox) {
  const char* names[] = {"main-window-general", "main-window-keep-data", "main-window-verify", "main-window-about"};
  CZentrelDlg window;
  WindowScript script;
  script.WhenShown(main_window::kTemplateId, [&](CWnd&) {
    // An image loaded, so both information lists and the status list hold lines.
    script.WhenShown(file_name_dialog::kTemplateId, [&](CWnd& dialog) {
      ::SetWindowTextA(H(ControlHandle(dialog, file_name_dialog::kNameEditId)),
                       (machine->MachineFolder() + "\\new.bin").c_str());
      ClickButton(ControlHandle(dialog, IDOK));
    });
    ClickButton(ControlHandle(*window.propertySheet.GetPage(0), general_page::kLoadButtonId));
    Pump();
    for (int tab = 0; tab < 4; ++tab) {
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
  EXPECT_EQ(shots, 5);
}

TEST_F(ScreenshotsTest, TheSmallDialogsAndTheBoxes) {
  {
    CPasswordDlg dialog;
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
      EXPECT_EQ(client.right, kLogoWidth);
      EXPECT_EQ(client.bottom, kLogoHeight);
      Shoot("logo-screen", HandleOf(dialog));
      dialog.EndDialog(0);
    });
    dialog.DoModal();
  }
  {
    WindowScript script;
    script.WhileBoxShown("Zentrel Warning", [&](void* box) {
      Shoot("message-box", box);
      ClickButton(::GetDlgItem(H(box), IDOK));
      return true;
    });
    EXPECT_EQ(platform::MessageBoxA(nullptr, LoadStringResource(strings::kConfirmUpdate), "Zentrel Warning",
                                    MB_OKCANCEL | MB_ICONWARNING | MB_TOPMOST),
              IDOK);
  }
  {
    // The Help button's box: the usage text in two columns.
    WindowScript script;
    script.WhileBoxShown(platform::ApplicationName(), [&](void* box) {
      Shoot("help-box", box);
      ClickButton(::GetDlgItem(H(box), IDOK));
      return true;
    });
    EXPECT_EQ(platform::AfxMessageBox(LoadStringResource(strings::kUsage), MB_OK | MB_ICONINFORMATION), IDOK);
  }
  EXPECT_EQ(shots, 6);
}

}  // namespace
}  // namespace zentrel::ui::win32test
