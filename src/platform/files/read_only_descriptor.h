// The system's steps under ReadOnlyFile (read_only_file.h), ReadWholeFile and
// ReadFileRange (atomic_file.h), on a descriptor of OpenRegularFileForReading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/atomic_file.h"

namespace zentrel::platform {

// One read of up to length bytes; *got is 0 at the end of the file. False with the
// system error code when reading fails.
bool ReadSome(intptr_t descriptor, uint8_t* bytes, size_t length, size_t* got, uint32_t* error);
// Moves the descriptor to offset, so that the next read starts there; false with the
// system error code when it cannot.
bool SeekDescriptor(intptr_t descriptor, uint64_t offset, uint32_t* error);
// The file's length as the system knows it now; false when it cannot say.
bool DescriptorSize(intptr_t descriptor, uint64_t* size);
void CloseDescriptor(intptr_t descriptor);
// The file from the descriptor's position to its end, as ReadWholeFile reads a file (at
// most maxBytes, errno set when Failed); the descriptor stays open.
ReadResult ReadWholeDescriptor(intptr_t descriptor, std::string* bytes, size_t maxBytes);
ReadResult ReadWholeDescriptor(intptr_t descriptor, std::vector<uint8_t>* bytes, size_t maxBytes);

}  // namespace zentrel::platform
