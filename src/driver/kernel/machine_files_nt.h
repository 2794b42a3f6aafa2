// The machine files of the request core (machine_files.h) through the kernel's file
// calls: the machine folder opened once and held, and every file of the machine
// reached relative to that handle. For the C glue only (it needs the driver kit's
// headers).
#pragma once

#include <ntddk.h>

#include "driver/kernel/machine_files.h"

// Opens the folder (a path of the Win32 namespace, either slash) and fills *files; the
// folder is held without delete sharing, so that it cannot be renamed or replaced
// while the driver runs.
NTSTATUS ZentrelOpenMachineFolder(PCUNICODE_STRING folder, ZentrelMachineFiles* files);
void ZentrelCloseMachineFolder(ZentrelMachineFiles* files);
