// How many files the run may hold open at once. A run opens its settings, the system
// root's lock and records, the driver module, the machine, the ROM and its temporary
// copy, the backup, the history, and the libraries in the process open their own
// (the window's toolkit and bus, libflashrom, a sanitizer's runtime checks): below a
// floor one of them fails halfway, with a reason that names something else. So the
// limit is raised to the floor where the system allows, and a run that cannot have it
// stops before anything is done. The floor leaves room well beyond what a run holds.
#pragma once

namespace zentrel::platform {

constexpr int kOpenFilesNeeded = 64;

// 0 when kOpenFilesNeeded files may be open (the soft limit raised up to the hard one
// if need be); else EMFILE, with *limit the most the process may have.
int EnsureOpenFileLimit(int* limit);

}  // namespace zentrel::platform
