#include "ui/pages/main_window.h"

#include "records/run_options.h"
#include "records/run_state.h"
#include "startup/settings.h"
#include "startup/startup.h"
#include "records/string_table.h"
#include "platform/host/autostart_entry.h"
#include "platform/win32api/registry_store.h"
#include "ui/pages/about_box.h"
#include "ui/pages/logo_dialog.h"
#include "ui/pages/shown_probe.h"

namespace zentrel::ui {

using namespace main_window;

namespace {
// A value the 260-byte buffer of the check cannot hold counts as absent.
constexpr size_t kRunValueBuffer = 260;
}  // namespace

std::string StartupEntryCommand() { return ProgramFilePath(); }

CZentrelDlg::CZentrelDlg(CWnd* parent) : CDialog(MainWindowTemplate(), parent) {
  // The resource id itself serves as the icon handle; 0 means the icon could not be loaded.
  programIcon = LoadIconResource(kProgramIconId) ? kProgramIconId : 0;
  MapMessage(WM_SYSCOMMAND, [this](WPARAM commandId, LPARAM lParam) {
    OnSysCommand(static_cast<UINT>(commandId), lParam);
    return LRESULT{0};
  });
  MapMessage(WM_PAINT, [this](WPARAM, LPARAM) {
    OnPaint();
    NoteMainWindowPainted();
    return LRESULT{0};
  });
  MapMessage(WM_QUERYDRAGICON, [this](WPARAM, LPARAM) { return static_cast<LRESULT>(OnQueryDragIcon()); });
  MapCommand(kHelpId, [this] { OnHelp(); });
  MapCommand(kStartupBoxId, [this] { SetStartupEntry(); });
  MapCommand(kSaveSettingId, [this] { OnSaveSetting(); });
}

CZentrelDlg::~CZentrelDlg() {
  // The window goes while the sheet and its pages still exist.
  ClearMessageMap();
  // With the map cleared, messages sent during destruction no longer reach the mapped handlers,
  // which hold a pointer to this object.
  DestroyWindow();
}

void CZentrelDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kStartupBoxId, startupCheckBox);
}

// Only a refused suspend query ends here; the other messages, handled or not, go on to the base
// class.
LRESULT CZentrelDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_POWERBROADCAST:
      // The ROM is half written while programming runs: the system must not sleep.
      if (wParam == PBT_APMQUERYSUSPEND && RunOptions.flashInProgress) return BROADCAST_QUERY_DENY;
      break;
    case kTrayIconMessage:
      if (lParam == static_cast<LPARAM>(WM_LBUTTONDBLCLK)) {
        const NotifyIconData icon = TrayIcon();
        Shell_NotifyIcon(NIM_DELETE, &icon);
        ShowWindow(SW_SHOW);
      }
      break;
    case kImageLoadedMessage:
      // Before its first showing the Keep Data page has no boxes to refresh: its
      // initialisation reads the found bits itself.
      if (RunOptions.keepDataPageReady) propertySheet.keepDataPage.RefreshKeepChoices();
      break;
    default:
      break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CZentrelDlg::OnInitDialog() {
  if (RunOptions.showLogo) {
    CLogoDlg logo;
    logo.DoModal();
  }
  CDialog::OnInitDialog();

  const std::string aboutText = LoadStringResource(strings::kAboutMenu);
  // GetSystemMenu with FALSE gives this window's own copy of the menu, which may be changed.
  // Without a text neither the separator nor the entry is added.
  if (CMenu* systemMenu = GetSystemMenu(FALSE); systemMenu && !aboutText.empty()) {
    systemMenu->AppendMenu(MF_SEPARATOR);
    systemMenu->AppendMenu(MF_STRING, kAboutCommand, aboutText);
  }

  SetIcon(programIcon, TRUE);
  SetIcon(programIcon, FALSE);

  CheckDlgButton(kStartupBoxId, IsStartupEntrySet() ? BST_CHECKED : BST_UNCHECKED);
  SetWindowText(LoadStringResource(strings::kMainCaption));

  propertySheet.Create(this, style::kChild | style::kVisible, 0);
  propertySheet.ModifyStyleEx(0, exstyle::kControlParent);
  propertySheet.ModifyStyle(0, style::kTabStop);
  if (CWnd* frame = GetDlgItem(kSheetFrameId)) {
    Rect place;
    frame->GetWindowRect(&place);
    // GetWindowRect gives screen coordinates, while a child window is placed in its parent's
    // client coordinates.
    ScreenToClient(&place);
    propertySheet.SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(),
                               SWP_NOZORDER | SWP_NOACTIVATE);
  }

  CGeneralPage& general = propertySheet.generalPage;
  general.FillRomInfoList();

  // The image is loaded and the options are applied before the click is posted, so the flash
  // handler finds the flags already set.
  if (RunOptions.autoFlash) {
    general.LoadBiosImage();
    if (RunOptions.keepAll) ProgramFlags |= flags::kKeepAllInteractive;
    ApplyKeepOptions();
    ApplyFunctionOptions();
    // Started from the message loop, so the window is on screen while it runs.
    general.PostMessage(WM_COMMAND, MAKEWPARAM(general_page::kFlashButtonId, BN_CLICKED));
  }
  return TRUE;
}

void CZentrelDlg::OnSysCommand(UINT commandId, LPARAM) {
  // The mask drops the low four bits: 0x13 becomes 0x10, which is kAboutCommand, and opens the
  // About box too.
  if ((commandId & 0xFFF0) == kAboutCommand) {
    CAboutDlg about;
    about.DoModal();
    return;
  }
  Default();
}

void CZentrelDlg::OnPaint() {
  if (!IsIconic()) {
    Default();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(&dc)));
  const int iconWidth = GetSystemMetrics(SM_CXICON);
  const int iconHeight = GetSystemMetrics(SM_CYICON);
  Rect client;
  GetClientRect(&client);
  // Centres the icon, rounding an odd remainder up: a client width of 37 and an icon of 32 give
  // (37 - 32 + 1) / 2 = 3.
  const int x = (client.Width() - iconWidth + 1) / 2;
  const int y = (client.Height() - iconHeight + 1) / 2;
  dc.DrawIcon(x, y, programIcon);
}

void CZentrelDlg::OnHelp() {
  // Titled as the window it belongs to: the program's file name says nothing to a user.
  platform::MessageBoxA(Handle(), LoadStringResource(strings::kUsage), GetWindowText(), MB_OK | MB_ICONINFORMATION);
}

void CZentrelDlg::OnSaveSetting() { SaveSettings(); }

// The desktop's autostart entry goes first: where it cannot be written or removed (no
// rights to the machine's folder), the Run value stays as it was too, so that both
// keep telling the same, and the box keeps the state the user gave it.
void CZentrelDlg::SetStartupEntry() {
  using platform::HKEY_LOCAL_MACHINE;
  const bool wanted = IsDlgButtonChecked(kStartupBoxId) == BST_CHECKED;
  const bool entryDone = wanted ? platform::WriteAutostartEntry(StartupEntryCommand(), {})
                                : platform::RemoveAutostartEntry();
  if (!entryDone) return;
  if (!platform::RegKeyExists(HKEY_LOCAL_MACHINE, kRunKey)) platform::RegCreateKey(HKEY_LOCAL_MACHINE, kRunKey);
  if (wanted) {
    platform::RegSetString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, StartupEntryCommand());
  } else {
    platform::RegDeleteValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
  }
}

// Tests that the value exists and fits, not which program it names: 259 characters count as set,
// while 260 would leave no room for the terminator.
bool CZentrelDlg::IsStartupEntrySet() const {
  std::string command;
  if (!platform::RegGetString(platform::HKEY_LOCAL_MACHINE, kRunKey, kRunValue, &command)) return false;
  return command.size() < kRunValueBuffer;
}

// The base class's OnOK is not called, so the modal loop goes on while the window is hidden; a
// double click on the tray icon shows it again.
void CZentrelDlg::OnOK() {
  const NotifyIconData icon = TrayIcon();
  Shell_NotifyIcon(NIM_ADD, &icon);
  ShowWindow(SW_HIDE);
  UpdateData(TRUE);
}

// Adding and deleting the icon both use this description, because the shell recognises an icon by
// its window and id.
NotifyIconData CZentrelDlg::TrayIcon() {
  NotifyIconData icon;
  icon.cbSize = 488;
  // The application's main window is this one in every run that shows it.
  icon.hWnd = AfxGetMainWnd() ? AfxGetMainWnd() : this;
  icon.uID = kTrayIconId;
  icon.uFlags = kTrayIconFlags;
  icon.uCallbackMessage = kTrayIconMessage;
  icon.hIcon = programIcon;
  const std::string tip = kTrayTip;
  // std::string::copy writes no terminator, so the limit keeps the last byte of szTip out of the
  // copy.
  tip.copy(icon.szTip, sizeof icon.szTip - 1);
  return icon;
}

}  // namespace zentrel::ui
