// setting.ini: the persistent defaults of the run options, read once at start and
// written back by "Save Setting".
#pragma once

namespace zentrel {

// Reads RunOptions.settingsPath into RunOptions. Keys that are missing, empty or hold
// anything but the texts the rules accept leave their option as it was.
void LoadSettings();

// Writes the 25 keep, verify and function keys, "1" or "0" by the current
// ProgramFlags, to "setting.ini" in the folder of the running module. Every other line
// of the file stays. Failures are not reported.
void SaveSettings();

}  // namespace zentrel
