// Whole-file reads on either system's descriptor steps.
#include <cerrno>
#include <cstdint>

#include "platform/files/atomic_file.h"
#include "platform/files/read_only_descriptor.h"
#include "platform/files/read_only_file.h"
#include "platform/files/refused_file.h"

namespace zentrel::platform {

namespace {

// Sized by the file's length and read in place: a file that is as long as it says
// costs one buffer of its size. One that grows while being read is read on to its real
// end through a small chunk, never past the limit. The descriptor stays open.
template <typename Bytes>
ReadResult ReadOpened(intptr_t descriptor, Bytes* bytes, size_t maxBytes) {
  bytes->clear();
  uint64_t size = 0;
  if (!DescriptorSize(descriptor, &size) || size > maxBytes) {
    errno = EFBIG;
    return ReadResult::Failed;
  }
  const auto fail = [&](int saved) {
    bytes->clear();
    errno = saved;
    return ReadResult::Failed;
  };
  bytes->resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes->size()) {
    size_t got = 0;
    uint32_t error = 0;
    if (!ReadSome(descriptor, reinterpret_cast<uint8_t*>(bytes->data()) + done, bytes->size() - done, &got, &error)) {
      return fail(static_cast<int>(error));
    }
    if (got == 0) break;  // shrunk meanwhile
    done += got;
  }
  bytes->resize(done);
  if (done == static_cast<size_t>(size)) {
    uint8_t chunk[4096];
    for (;;) {
      size_t got = 0;
      uint32_t error = 0;
      if (!ReadSome(descriptor, chunk, sizeof chunk, &got, &error)) return fail(static_cast<int>(error));
      if (got == 0) break;
      if (bytes->size() + got > maxBytes) return fail(EFBIG);
      bytes->insert(bytes->end(), chunk, chunk + got);
    }
  }
  return ReadResult::Ok;
}

template <typename Bytes>
ReadResult ReadInto(const std::string& path, Bytes* bytes, size_t maxBytes) {
  bytes->clear();
  int code = 0;
  const int descriptor = OpenRegularFileForReading(path, FinalLink::Refuse, &code);
  if (descriptor < 0) {
    errno = code;
    return code == ENOENT || code == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  }
  const ReadResult result = ReadOpened(descriptor, bytes, maxBytes);
  const int saved = errno;
  // Named for the run's message: a refusal by size is never a silent failure.
  if (result == ReadResult::Failed && saved == EFBIG) NoteOversizedFile(path, maxBytes);
  CloseDescriptor(descriptor);
  errno = saved;
  return result;
}

}  // namespace

ReadResult ReadFileRange(const std::string& path, uint64_t offset, uint8_t* dest, size_t length,
                         uint64_t* fileSize) {
  *fileSize = 0;
  int code = 0;
  const int descriptor = OpenRegularFileForReading(path, FinalLink::Refuse, &code);
  if (descriptor < 0) {
    errno = code;
    return code == ENOENT || code == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  }
  uint32_t error = 0;
  bool ok = DescriptorSize(descriptor, fileSize);
  if (!ok) error = EIO;
  if (ok && (offset > *fileSize || length > *fileSize - offset)) {
    ok = false;
    error = EINVAL;
  }
  ok = ok && SeekDescriptor(descriptor, offset, &error);
  size_t done = 0;
  while (ok && done < length) {
    size_t got = 0;
    ok = ReadSome(descriptor, dest + done, length - done, &got, &error);
    if (ok && got == 0) {  // a file cut short meanwhile is not read whole
      ok = false;
      error = EIO;
    }
    done += got;
  }
  CloseDescriptor(descriptor);
  errno = static_cast<int>(error);
  return ok ? ReadResult::Ok : ReadResult::Failed;
}

ReadResult ReadWholeDescriptor(intptr_t descriptor, std::string* bytes, size_t maxBytes) {
  return ReadOpened(descriptor, bytes, maxBytes);
}

ReadResult ReadWholeDescriptor(intptr_t descriptor, std::vector<uint8_t>* bytes, size_t maxBytes) {
  return ReadOpened(descriptor, bytes, maxBytes);
}

ReadResult ReadWholeFile(const std::string& path, std::string* bytes, size_t maxBytes) {
  return ReadInto(path, bytes, maxBytes);
}

ReadResult ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, size_t maxBytes) {
  return ReadInto(path, bytes, maxBytes);
}

}  // namespace zentrel::platform
