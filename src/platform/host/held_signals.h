// The signals that end a program from its terminal (SIGINT for Ctrl+C, SIGTERM, SIGHUP
// for a closed terminal) are held while the flash ROM is being written: one that comes
// meanwhile is noted and acted on only once the write is over, so that it never cuts
// a programming request short.
#pragma once

namespace zentrel::platform {

// From now on the three signals are noted instead of acted on (one that was being
// ignored stays ignored).
void HoldEndingSignals();
// Their earlier handling is back; returns the first signal that came while they were
// held (0: none) and prints a note about it on standard error.
int ReleaseEndingSignals();

// A write past the file size limit (ulimit -f) fails with EFBIG, as a full disk fails
// with ENOSPC, instead of ending the run by SIGXFSZ halfway through a file: the run
// removes what it had begun and says why.
void FailWritesPastTheSizeLimit();

}  // namespace zentrel::platform
