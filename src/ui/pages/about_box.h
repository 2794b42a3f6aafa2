// The About box of the main window's system menu: the program's icon, name and
// version and the maker line, closed by its OK button. It has no behaviour of its own.
#pragma once

#include "ui/framework/framework.h"
#include "ui/pages/main_window_templates.h"

namespace zentrel::ui {

class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* parent = nullptr) : CDialog(AboutBoxTemplate(), parent) {}
};

}  // namespace zentrel::ui
