// The framework's icons (program resources made in code) as system icons, made once
// an id and kept for the run: window icons, icon statics, the notification area and
// DrawIcon all show the same handle.
#pragma once

#include "ui/framework/device_context.h"

namespace zentrel::ui::win32 {

// The system's HICON for the framework's icon id; null for an unknown id.
void* SystemIconOf(HICON icon);

}  // namespace zentrel::ui::win32
