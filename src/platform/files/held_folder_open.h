// The system's steps under HeldFolder and HeldFile (Linux): opening beneath an open
// folder without following a link, and telling whether a path still names what a
// descriptor holds.
#pragma once

#include <sys/types.h>

#include <string>

namespace zentrel::platform {

// Opens name below the folder descriptor (close-on-exec): through openat2 with every
// link refused and nothing outside the folder reached; where the kernel lacks it, a
// plain name only, without following a link there. -1 with *error set otherwise.
int OpenBeneath(int folder, const std::string& name, int flags, mode_t mode, int* error);
// Keeps the descriptor when it is a regular file (blocking again), else closes it:
// false with *error EISDIR or kNotRegularFile.
bool KeepIfRegular(int descriptor, int* error);
// Whether path (its own last name, never what a link there names) is the folder, or
// the regular file, that descriptor holds.
bool SameFileAtPath(int descriptor, const std::string& path, bool folder);
// An exclusive flock without waiting; *busy when another holder has it.
bool LockDescriptor(int descriptor, const std::string& path, bool* busy, std::string* error);
// A shared flock, tried every 10 ms for up to waitMs while another holds the exclusive one.
bool LockDescriptorShared(int descriptor, const std::string& path, uint32_t waitMs, std::string* error);

}  // namespace zentrel::platform
