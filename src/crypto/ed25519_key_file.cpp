#include "crypto/ed25519_key_file.h"

#include <cstring>
#include <vector>

#include "crypto/pem_block.h"
#include "crypto/wipe.h"

namespace zentrel::ed25519 {
namespace {

// One element after another of DER bytes, every length checked against what is left.
class DerReader {
 public:
  DerReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

  bool AtEnd() const { return at_ == size_; }
  bool Next(uint8_t tag) const { return at_ < size_ && data_[at_] == tag; }
  const uint8_t* data() const { return data_ + at_; }
  size_t left() const { return size_ - at_; }

  // The element with this tag at the reading position; its content in *content.
  bool Read(uint8_t tag, DerReader* content) {
    if (!Next(tag) || left() < 2) return false;
    size_t at = at_ + 1;
    size_t length = data_[at++];
    if (length == 0x81 || length == 0x82) {
      const size_t lengthBytes = length - 0x80;
      if (size_ - at < lengthBytes) return false;
      length = 0;
      for (size_t i = 0; i < lengthBytes; ++i) length = (length << 8) | data_[at++];
      // DER takes the shortest form only.
      if (length < 0x80 || (lengthBytes == 2 && length < 0x100)) return false;
    } else if (length > 0x80) {
      return false;  // longer than any key file, or the indefinite form
    } else if (length == 0x80) {
      return false;
    }
    if (size_ - at < length) return false;
    *content = DerReader(data_ + at, length);
    at_ = at + length;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// AlgorithmIdentifier { id-Ed25519 (1.3.101.112) } with its parameters absent.
bool ReadEd25519Algorithm(DerReader* reader) {
  constexpr uint8_t kEd25519Oid[] = {0x2B, 0x65, 0x70};
  DerReader algorithm(nullptr, 0), oid(nullptr, 0);
  return reader->Read(0x30, &algorithm) && algorithm.Read(0x06, &oid) && oid.left() == sizeof kEd25519Oid &&
         std::memcmp(oid.data(), kEd25519Oid, sizeof kEd25519Oid) == 0 && algorithm.AtEnd();
}

template <typename Key>
std::optional<Key> FromPem(std::string_view text, std::string_view label,
                           std::optional<Key> (*parse)(const uint8_t*, size_t)) {
  std::optional<std::vector<uint8_t>> der = crypto::PemBlock(text, label);
  if (!der) return std::nullopt;
  std::optional<Key> key = parse(der->data(), der->size());
  crypto::Wipe(der->data(), der->size());
  return key;
}

}  // namespace

// PrivateKeyInfo { version 0 (or 1), algorithm, privateKey OCTET STRING { OCTET STRING
// (32 bytes) }, [0] attributes OPTIONAL }. The public key is always worked out from the
// seed; like libcrypto, a key that carries its public half as well ([1]) is not read.
std::optional<Seed> SeedFromPkcs8(const uint8_t* der, size_t length) {
  DerReader file(der, length);
  DerReader key(nullptr, 0), version(nullptr, 0), wrapped(nullptr, 0), seed(nullptr, 0), attributes(nullptr, 0);
  if (!file.Read(0x30, &key) || !file.AtEnd()) return std::nullopt;
  if (!key.Read(0x02, &version) || version.left() != 1 || version.data()[0] > 1) return std::nullopt;
  if (!ReadEd25519Algorithm(&key) || !key.Read(0x04, &wrapped)) return std::nullopt;
  if (!wrapped.Read(0x04, &seed) || !wrapped.AtEnd() || seed.left() != 32) return std::nullopt;
  if (key.Next(0xA0) && !key.Read(0xA0, &attributes)) return std::nullopt;
  if (!key.AtEnd()) return std::nullopt;
  Seed out;
  std::memcpy(out.data(), seed.data(), out.size());
  return out;
}

// SubjectPublicKeyInfo { algorithm, subjectPublicKey BIT STRING (no unused bits, 32 bytes) }.
std::optional<PublicKey> PublicKeyFromSpki(const uint8_t* der, size_t length) {
  DerReader file(der, length);
  DerReader info(nullptr, 0), bits(nullptr, 0);
  if (!file.Read(0x30, &info) || !file.AtEnd() || !ReadEd25519Algorithm(&info)) return std::nullopt;
  if (!info.Read(0x03, &bits) || !info.AtEnd() || bits.left() != 33 || bits.data()[0] != 0) return std::nullopt;
  PublicKey out;
  std::memcpy(out.data(), bits.data() + 1, out.size());
  return out;
}

std::optional<Seed> SeedFromPem(std::string_view text) { return FromPem<Seed>(text, "PRIVATE KEY", SeedFromPkcs8); }

std::optional<PublicKey> PublicKeyFromPem(std::string_view text) {
  return FromPem<PublicKey>(text, "PUBLIC KEY", PublicKeyFromSpki);
}

}  // namespace zentrel::ed25519
