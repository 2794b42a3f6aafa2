// What the trusted-keys folder holds, read as the system offers it. The folder may be
// a link (a package may point it at its keys); nothing inside it is read through one.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zentrel::platform {

struct KeyFolderListing {
  enum class State {
    kMissing,  // no such name: no policy
    kRead,     // a folder, read; `files` holds its regular files' texts by name
    kRefused,  // anything else: `refusal` says what, naming the folder or file
  };
  State state = State::kMissing;
  size_t entries = 0;  // names in the folder, whatever they are
  std::vector<std::pair<std::string, std::string>> files;
  std::string refusal;
};

// `folder` without its trailing '/'. When `administrator` is set the folder (a link's
// target) and every key file must belong to the administrator and be writable by no
// one else.
KeyFolderListing ListKeyFolder(const std::string& folder, bool administrator);

}  // namespace zentrel::platform
