// The program's main window: a modal dialog holding the property sheet with the four
// pages, and below it the start-up check box, "Save Setting", "Help" and "Exit". While
// it initialises it loads the program's own image and posts "Flash BIOS !" to the
// General page, so the update starts as soon as its message loop runs; the flash
// sequence closes it at its end.
#pragma once

#include <string>

#include "ui/framework/framework.h"
#include "ui/pages/main_window_templates.h"
#include "ui/pages/property_sheet_page.h"

namespace zentrel::ui {

// The start-up entry: HKEY_LOCAL_MACHINE\<kRunKey>, value kRunValue.
inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValue = "Zentrel32";
// What the entry starts: the program that is running now (programDir + exeName).
std::string StartupEntryCommand();

class CZentrelDlg : public CDialog {
 public:
  // Builds the property sheet and so the pages: the current ROM is read here.
  explicit CZentrelDlg(CWnd* parent = nullptr);
  ~CZentrelDlg() override;

  void DoDataExchange(CDataExchange* dx) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  // To the notification area: the window hides and is not closed.
  void OnOK() override;

  void OnSysCommand(UINT commandId, LPARAM lParam);
  void OnPaint();
  HICON OnQueryDragIcon() const { return programIcon; }
  void OnHelp();
  void OnSaveSetting();
  // The check box was clicked: writes or deletes the start-up entry to match it.
  // Nothing is reported: a failure leaves the entry as it was.
  void SetStartupEntry();
  bool IsStartupEntrySet() const;

  // Members, in order.
  CPropertySheetPage propertySheet;
  CButton startupCheckBox;  // 1007
  HICON programIcon = 0;    // icon resource 128

 private:
  NotifyIconData TrayIcon();
};

}  // namespace zentrel::ui
