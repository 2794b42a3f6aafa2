// The framework's process-wide calls: the application's main window, system
// colours and metrics, the beep, the notification-area icon. One header for pages
// to include: it brings every part of the framework.
#pragma once

#include <cstdint>

#include "ui/framework/controls.h"
#include "ui/framework/dialog.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/file_dialog.h"
#include "ui/framework/host.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/message_queue.h"
#include "ui/framework/property_sheet.h"
#include "ui/framework/resources.h"
#include "ui/framework/window.h"
#include "ui/framework/window_messages.h"

namespace zentrel::ui {

// The application's main window (null when none); cleared when it is destroyed.
CWnd* AfxGetMainWnd();
void SetMainWnd(CWnd* window);

COLORREF GetSysColor(int index);
int GetSystemMetrics(int index);
BOOL MessageBeep(unsigned type);
BOOL Shell_NotifyIcon(uint32_t action, const NotifyIconData* data);

// Puts the framework's process-wide state back (main window, this thread's queue
// and timers, the clock); live windows are left alone. Tests call it between cases.
void ResetFrameworkForTesting();

}  // namespace zentrel::ui
