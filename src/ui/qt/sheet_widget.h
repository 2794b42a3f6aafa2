// A property sheet as a tab widget: one tab per page from the start, labelled with
// the page's caption. A page's surface moves into its tab when the framework makes
// the page's window (on its first showing); choosing a tab asks the framework to
// make that page active, and the framework's active page is the tab shown.
#pragma once

#include <QTabWidget>

#include "ui/framework/property_sheet.h"

namespace zentrel::ui::qt {

class DialogSurface;

class SheetWidget : public QTabWidget {
 public:
  SheetWidget(CPropertySheet& sheet, QWidget* parent);
  ~SheetWidget() override;

  CPropertySheet* Sheet() const { return sheet_; }
  void Detach() { sheet_ = nullptr; }
  // The page's surface goes into the tab of its page.
  void PlacePage(const CPropertyPage& page, DialogSurface& surface);
  void SyncActivePage();
  // Tabs the user chose show the framework's active page again once it has handled
  // the choice (it may keep the page it has). The host calls this when it waits,
  // which is when every posted message has been handled.
  static void SyncChosenTabs();

 private:
  CPropertySheet* sheet_;
  bool syncing_ = false;
  bool chosen_ = false;
};

}  // namespace zentrel::ui::qt
