/*
 * Turns a key folder's listing into a policy: none, a set of keys, or a refusal with its reason.
 * ReadTrustedKeys starts from no policy and leaves it so for a missing or empty folder. Otherwise
 * it keeps the files that parse as PEM keys and that PublicKeyIsUsable accepts, and refuses when
 * none is left.
 */
#include "platform/trust/trusted_keys.h"

#include "platform/files/system_root.h"
#include "platform/trust/trusted_key_folder.h"
#include "platform/trust/signatures.h"

namespace zentrel::platform {

std::string TrustedKeysFolder() { return InstalledTrustedKeysFolder(); }

TrustedKeys ReadTrustedKeys(const std::string& folder, bool administrator) {
  // A trailing slash would make lstat follow a link. "/keys//" becomes "/keys", while "/" stays.
  std::string name = folder;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const KeyFolderListing listing = ListKeyFolder(name, administrator);
  TrustedKeys trusted;
  switch (listing.state) {
    case KeyFolderListing::State::kMissing: return trusted;
    case KeyFolderListing::State::kRefused:
      trusted.policy = TrustedKeys::Policy::kRefused;
      trusted.refusal = listing.refusal;
      return trusted;
    case KeyFolderListing::State::kRead: break;
  }
  if (listing.entries == 0) return trusted;
  for (const auto& [file, text] : listing.files) {
    // A file that is no key (a note beside the keys) is passed over; one key is enough.
    if (std::optional<PublicKey> key = PublicKeyFromPem(text); key && PublicKeyIsUsable(*key)) {
      trusted.keys.push_back(std::move(*key));
    }
  }
  if (trusted.keys.empty()) {
    trusted.policy = TrustedKeys::Policy::kRefused;
    trusted.refusal = "the trusted keys folder " + name + " holds no valid public key";
    return trusted;
  }
  trusted.policy = TrustedKeys::Policy::kKeys;
  return trusted;
}

}  // namespace zentrel::platform
