// Whole-file reads of a file that a run asks again and again (setting.ini, read key by
// key): its bytes are read once and served from memory for as long as it stays the
// same file, as its status tells. A file replaced or rewritten is read again.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files/atomic_file.h"

namespace zentrel::platform {

// As ReadWholeFile. Only regular files are kept; anything else is read as it is.
ReadResult ReadWholeFileUnlessUnchanged(const std::string& path, std::string* bytes,
                                        size_t maxBytes = kDefaultReadLimit);

// The bytes kept of the file at exactly that path while it is unchanged, without a
// look at the path; false when nothing is kept for it (then a reader finds and reads the
// file as it would).
bool KeptFileIfUnchanged(const std::string& path, std::string* bytes);

// How many times the bytes came from the file rather than from memory, for tests.
size_t FileReadsForTesting();

}  // namespace zentrel::platform
