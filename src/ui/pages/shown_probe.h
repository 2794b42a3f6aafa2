// Start-up measured from outside: with ZENTREL_EXIT_WHEN_SHOWN=1 in the environment,
// the program prints one line when its main window is first painted and ends there, so
// that the wall time of the run is the time to the window (bench/run uses it). Off
// unless asked for.
#pragma once

namespace zentrel::ui {

// Called after each paint of the main window.
void NoteMainWindowPainted();

}  // namespace zentrel::ui
