// The public keys the system trusts to sign update programs: the files of the folder
// trusted-keys/ of the system root (of an installed program: /etc/zentrel/), each a PEM
// public key. The folder decides one of three things, and any doubt refuses rather than
// allows:
//   no policy  - there is no such folder, or it is empty (a package may ship it so);
//   keys       - a readable folder holding at least one valid key: only programs signed
//                by one of them are taken;
//   refused    - anything else (a link to nothing, a file, an unreadable folder, files
//                none of which is a valid key; for root, a folder or key file that
//                anyone else may write): no program is taken.
#pragma once

#include <string>
#include <vector>

#include "platform/trust/key_files.h"

namespace zentrel::platform {

struct TrustedKeys {
  enum class Policy { kNone, kKeys, kRefused };
  Policy policy = Policy::kNone;
  std::vector<PublicKey> keys;
  std::string refusal;  // for kRefused: what is wrong, naming the folder or file
};

std::string TrustedKeysFolder();  // InstalledTrustedKeysFolder()

// The policy of a trusted-keys folder (TrustedKeysFolder() for the system root's), read
// now; with the administrator's rules when the run is the administrator's.
TrustedKeys ReadTrustedKeys(const std::string& folder, bool administrator);

}  // namespace zentrel::platform
