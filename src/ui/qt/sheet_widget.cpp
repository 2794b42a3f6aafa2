/*
 * Keeps a tab widget and a framework property sheet on the same page. A tab change by the user is
 * passed to the framework and the widget noted in a shared list; SyncChosenTabs later sets each
 * noted widget to the page the framework settled on. Changes made by that sync are not reported
 * back.
 */
#include "ui/qt/sheet_widget.h"

#include <QPointer>
#include <vector>

#include "ui/qt/dialog_font.h"
#include "ui/qt/dialog_surface.h"
#include "ui/qt/qt_text.h"

namespace zentrel::ui::qt {
namespace {

// Where a page sits inside its tab, as the system's sheet leaves a small margin.
constexpr int kPageMargin = 2;

// Guarded pointers, since a sheet may be deleted between the choice and the sync.
std::vector<QPointer<SheetWidget>>& ChosenTabs() {
  static std::vector<QPointer<SheetWidget>> sheets;
  return sheets;
}

}  // namespace

SheetWidget::SheetWidget(CPropertySheet& sheet, QWidget* parent) : QTabWidget(parent), sheet_(&sheet) {
  setObjectName(QStringLiteral("propertySheet"));
  setFont(WindowFont(sheet));
  setUsesScrollButtons(false);
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    const CPropertyPage* page = sheet.GetPage(i);
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("tab_%1").arg(i));
    addTab(tab, page && page->Template() ? ToQString(page->Template()->caption) : QString());
  }
  // Connected after the tabs are added, because adding the first one already emits currentChanged
  // and would count as a choice.
  connect(this, &QTabWidget::currentChanged, this, [this](int index) {
    if (syncing_ || !sheet_) return;
    host_input::SelectPage(*sheet_, index);
    if (!chosen_) ChosenTabs().emplace_back(this);
    chosen_ = true;
  });
  sheet.SetNativeHandle(static_cast<QWidget*>(this));
}

SheetWidget::~SheetWidget() {
  if (sheet_) sheet_->SetNativeHandle(nullptr);
}

void SheetWidget::PlacePage(const CPropertyPage& page, DialogSurface& surface) {
  if (!sheet_) return;
  QWidget* tab = widget(sheet_->GetPageIndex(&page));
  if (!tab) return;
  // Changing the parent hides the surface, so the caller sets its visibility afterwards.
  surface.setParent(tab);
  const Rect r = page.WindowRect();
  surface.setGeometry(kPageMargin, kPageMargin, r.Width(), r.Height());
}

void SheetWidget::SyncChosenTabs() {
  std::vector<QPointer<SheetWidget>> sheets;
  // The list is emptied first, so a choice noted during the loop waits for the next call.
  sheets.swap(ChosenTabs());
  for (const QPointer<SheetWidget>& sheet : sheets) {
    if (!sheet) continue;
    sheet->chosen_ = false;
    sheet->SyncActivePage();
  }
}

void SheetWidget::SyncActivePage() {
  if (!sheet_) return;
  const int active = sheet_->GetActiveIndex();
  // If the user chose tab 2 and the framework kept page 0, the two differ and tab 0 returns.
  if (active < 0 || active >= count() || active == currentIndex()) return;
  syncing_ = true;
  setCurrentIndex(active);
  syncing_ = false;
}

}  // namespace zentrel::ui::qt
