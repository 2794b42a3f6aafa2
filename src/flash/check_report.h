// The report of a run that only checks (--check): everything up to the programming
// request has run, nothing was written, and this says what the update would do.
#pragma once

#include "flash/update_record.h"

namespace zentrel {

// What an update that ends with this ExitCode did or would do, for a reader: "the
// update would go ahead", "the model ID differs", ...
const char* ExitCodeMeaning(int exitCode);

// Prints the report to standard output: the status the update would end with and
// why, then the layout, the ROM before and after, the kept areas with their offsets,
// the boot block rule and the checks asked of the image.
void PrintCheckReport(const UpdateRecord& record);

// For a check that stopped before the flash sequence (the driver, the ROM read, the
// password): prints the status line alone. Does nothing once a report was printed.
void PrintCheckEndedEarly();

}  // namespace zentrel
