// While the flash sequence runs, the controls that change the programming request take
// no clicks: the check boxes of the pages (they set and clear ProgramFlags bits at
// once, which the programming request reads) and the General page's Load and Flash
// buttons. A page made meanwhile (a tab chosen for the first time) is locked as it
// becomes active. Afterwards exactly the controls that were enabled are enabled again.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "ui/framework/framework.h"

namespace zentrel::ui {

class RequestControlsLock {
 public:
  void Lock() { locked_ = true; }
  bool Locked() const { return locked_; }
  // While locked: disables the page's enabled check and radio boxes and the listed
  // buttons, and remembers them.
  void Apply(CWnd& page, std::initializer_list<int> buttonIds = {});
  // Enables what Apply disabled (where the window still exists) and forgets it.
  void Unlock();

 private:
  bool locked_ = false;
  std::vector<std::pair<CWnd*, int>> disabled_;  // page, control id
};

// The one lock of the process, as the run's records are one.
RequestControlsLock& TheRequestControlsLock();

}  // namespace zentrel::ui
