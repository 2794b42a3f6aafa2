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

// How many times the bytes came from the file rather than from memory, for tests.
size_t FileReadsForTesting();

}  // namespace zentrel::platform
