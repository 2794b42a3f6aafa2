// The public keys the system trusts to sign update programs: every regular file in the
// folder trusted-keys/ of the system root (of an installed program: /etc/zentrel/), as
// its text (PEM).
#pragma once

#include <string>
#include <vector>

namespace zentrel::platform {

std::string TrustedKeysFolder();  // InstalledTrustedKeysFolder()
// The texts of the files in the folder; none when it is missing or empty. A file that
// cannot be read is left out.
std::vector<std::string> TrustedKeyTexts();

}  // namespace zentrel::platform
