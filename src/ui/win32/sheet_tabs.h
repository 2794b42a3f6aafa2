// A property sheet as the system's tab control: one tab per page labelled with the
// page's caption, at the sheet's place in its dialog. Pages are child dialogs of that
// dialog laid over the tab's display area (above the tab control, as the system's own
// sheets place them), so the dialog manager's keyboard reaches into them.
#pragma once

#include "ui/framework/property_sheet.h"

namespace zentrel::ui::win32 {

class SheetTabs {
 public:
  // Null when the sheet's parent has no system dialog.
  static SheetTabs* Create(CPropertySheet& sheet, void* parentDialog);
  ~SheetTabs();
  SheetTabs(const SheetTabs&) = delete;
  SheetTabs& operator=(const SheetTabs&) = delete;

  static SheetTabs* FromHandle(void* tabHwnd);
  void* Handle() const { return tab_; }
  CPropertySheet* Sheet() const { return sheet_; }
  void Detach() { sheet_ = nullptr; }

  // Where a page's dialog lies in the sheet's parent: the tab's display area.
  void PlacePage(void* pageHwnd) const;
  // The framework's active page is the tab chosen.
  void SyncActivePage();
  void Place();
  // The user chose another tab.
  void OnSelectionChanged();

 private:
  SheetTabs(CPropertySheet& sheet, void* tab) : sheet_(&sheet), tab_(tab) {}
  CPropertySheet* sheet_;
  void* tab_;
};

}  // namespace zentrel::ui::win32
