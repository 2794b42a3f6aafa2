// Ranges of one file of a held folder read again and again (the emulated ROM, read back
// a piece per request): the file is opened once, through the folder, and held; it is
// opened again only when its name inside the folder no longer names it (replaced,
// renamed away, removed). While it is held its inode cannot be given to another file,
// and its own status tells most changes without a look at the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/files/held_folder.h"
#ifndef _WIN32
#include "platform/files/file_identity.h"
#endif

namespace zentrel::platform {

class HeldFileReader {
 public:
  // name: a plain name inside folder, which must outlive the reader.
  HeldFileReader(const HeldFolder& folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~HeldFileReader() { Release(); }
  HeldFileReader(const HeldFileReader&) = delete;
  HeldFileReader& operator=(const HeldFileReader&) = delete;

  // As HeldFolder::ReadRange of the name: [offset, offset + length) into dest,
  // *fileSize the file's size now (length 0 asks for the size alone).
  ReadResult ReadRange(uint64_t offset, uint8_t* dest, size_t length, uint64_t* fileSize);
  // Lets go of the file (before the file is replaced); the next read opens it again.
  void Release();

 private:
  const HeldFolder& folder_;
  std::string name_;
#ifndef _WIN32
  // Whether the name still names the file held, whose status is info now.
  bool StillNamed(const struct stat& info);

  intptr_t descriptor_ = -1;
  // The held file's status when the name was last seen to name it. Once it was last
  // changed before that look, a rename or removal since shows in its own status (its
  // links, its change time), and the name need not be looked at.
  FileIdentity named_;
  bool namedBeforeItsLastChange_ = false;
#endif
};

}  // namespace zentrel::platform
