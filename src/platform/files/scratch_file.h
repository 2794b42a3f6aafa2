// A new, empty regular file of a name nobody else can guess, beside a given path, for
// another program to write (the stripped copy of the updater that zentrel-combine
// reads back); removed again with its scope.
#pragma once

#include <string>

namespace zentrel::platform {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // False with the system error code when the file cannot be created (a missing or
  // read-only folder).
  bool Create(const std::string& beside, int* error);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace zentrel::platform
