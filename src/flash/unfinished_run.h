// What a run killed on its way leaves behind, put right by the next run of the same
// system root (under the instance lock, before it does anything of its own), each with
// one line on standard error:
// - temporary files of a writer that is gone are removed;
// - a backup without its digest file gets one only when its bytes match the digest the
//   run's intent line named, else it is kept, renamed NAME.unverified; a backup is
//   never removed;
// - an intent line no outcome followed gets one, outcome "interrupted", with what the
//   ROM holds now: the old ROM, the new one or neither.
#pragma once

namespace zentrel {

// Temporaries in the system root and backups/, and backups without their digest.
void TidyLeftovers();

// Once the ROM has been read at start-up: the newest history record, when it is an
// intent, gets its outcome.
void RecordInterruptedRun();

}  // namespace zentrel
