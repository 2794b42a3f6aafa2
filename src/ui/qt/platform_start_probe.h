// Whether Qt's platform plugin loads and opens the display, tried before the run
// starts: a plugin that is missing (a Wayland session without Qt's Wayland plugin) or
// cannot connect ends the process that tries it, so a child tries it.
#pragma once

namespace zentrel::ui::qt {

// Starts a QGuiApplication in a child process with this process's environment; true
// when the child got a screen and ended normally.
bool PlatformStarts();

}  // namespace zentrel::ui::qt
