// Whether a display server answers, asked before Qt is started (Qt ends the process
// when its platform cannot connect, where the program would rather use the terminal).
#pragma once

namespace zentrel::ui::qt {

// True when QT_QPA_PLATFORM names a platform (Qt is told what to use), or the Wayland
// socket or the local X server socket accepts a connection, or DISPLAY names a remote
// server (which is not probed).
bool DisplayReachable();

}  // namespace zentrel::ui::qt
