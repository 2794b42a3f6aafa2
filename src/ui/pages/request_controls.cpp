/*
 * Disables controls page by page while the lock is on, keeping a page pointer and control id for
 * each, then walks that record to enable them again.
 */
#include "ui/pages/request_controls.h"

#include <algorithm>

namespace zentrel::ui {
namespace {

bool ChangesTheRequest(ControlKind kind) {
  return kind == ControlKind::CheckBox || kind == ControlKind::AutoCheckBox || kind == ControlKind::RadioButton ||
         kind == ControlKind::AutoRadioButton;
}

}  // namespace

void RequestControlsLock::Apply(CWnd& page, std::initializer_list<int> buttonIds) {
  if (!locked_ || !page.IsWindow()) return;
  for (CWnd* control : page.Controls()) {
    const ControlState* state = control->State();
    // A control that is already disabled is not recorded, so Unlock leaves it disabled and a
    // repeated Apply adds no duplicates.
    if (!state || !control->IsWindowEnabled()) continue;
    const bool listed = std::find(buttonIds.begin(), buttonIds.end(), state->id) != buttonIds.end();
    if (!listed && !ChangesTheRequest(state->kind)) continue;
    control->EnableWindow(FALSE);
    disabled_.emplace_back(&page, state->id);
  }
}

void RequestControlsLock::Unlock() {
  locked_ = false;
  // The page pointers are dereferenced here, so a recorded page object must outlive the lock.
  for (const auto& [page, id] : disabled_) {
    if (!page->IsWindow()) continue;
    if (CWnd* control = page->GetDlgItem(id)) control->EnableWindow(TRUE);
  }
  disabled_.clear();
}

RequestControlsLock& TheRequestControlsLock() {
  static RequestControlsLock lock;
  return lock;
}

}  // namespace zentrel::ui
