// What the framework's own files share about a window's private state; not for
// pages or hosts.
#pragma once

#include "ui/framework/message_queue.h"
#include "ui/framework/window.h"

namespace zentrel::ui {

class FrameworkInternals {
 public:
  static MessageQueue* QueueOf(const CWnd& window) { return window.queue_.get(); }
  static ControlState* StateOf(CWnd& window) { return window.control_; }
  static void SetMinimized(CWnd& window, bool minimized) { window.minimized_ = minimized; }
  static void NotifyControl(CWnd& control, ControlChange change, int index) {
    control.NotifyControl(change, index);
  }
  // Posts a key message that carries the character TranslateMessage turns into WM_CHAR.
  static BOOL PostKey(CWnd& target, UINT message, WPARAM wParam, LPARAM lParam, char character);
};

// Registry of live windows (any thread may ask).
void RegisterLiveWindow(const CWnd* window);
void UnregisterLiveWindow(const CWnd* window);
// Runs `post` under the registry's lock when `window` is live; false otherwise.
bool WithLiveWindow(const CWnd* window, const std::function<void()>& post);

// The host's paint context for the window being painted now (null: not painting).
CDC* CurrentPaintContext(const CWnd* window);

// The framework forgets a main window that is destroyed.
void ForgetMainWindow(const CWnd* window);

}  // namespace zentrel::ui
