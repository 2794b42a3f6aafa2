#include "image/image_seal.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "image/byte_reader.h"
#include "platform/trust/sha256.h"

namespace zentrel {
namespace {

using platform::SignatureScheme;

constexpr std::string_view kStartTag = "Z!IS";
constexpr std::string_view kEndTag = "Z!IE";
constexpr uint32_t kFirstSignedFlag = 0x1;
constexpr size_t kFirstHeaderLength = 38;
// A tag with this many bits or fewer changed is still that tag, damaged.
constexpr int kTagDamageBits = 2;

// Least significant byte first, whatever the host order: 0x00010000 becomes 00 00 01 00.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

template <typename Bytes>
void PutBytes(std::vector<uint8_t>& out, const Bytes& bytes, size_t length) {
  const size_t taken = std::min(bytes.size(), length);
  out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  out.insert(out.end(), length - taken, 0);
}

uint32_t U32At(const ByteReader& reader, size_t at) { return reader.U32(at).value_or(0); }

bool NearTag(const ByteReader& reader, size_t at, std::string_view tag) {
  const uint8_t* bytes = reader.Span(at, tag.size());
  if (bytes == nullptr) return false;
  int changed = 0;
  for (size_t i = 0; i < tag.size(); ++i) {
    changed += std::popcount(static_cast<unsigned>(bytes[i] ^ static_cast<uint8_t>(tag[i])));
  }
  return changed <= kTagDamageBits;
}

struct Format {
  uint32_t version;
  size_t length;
};
// The newer first: a version 2 seal's digest bytes stand where a version 1 seal would start.
constexpr Format kFormats[] = {{kSealVersion, kSealLength}, {kFirstSealVersion, kFirstSealLength}};

bool VersionFieldFits(const Format& format, uint32_t field) {
  return format.version == kSealVersion ? field == kSealVersion : (field & ~kFirstSignedFlag) == 0;
}

ImageSeal DecodeAt(const ByteReader& reader, const Format& format, size_t start) {
  ImageSeal seal;
  seal.version = format.version;
  if (format.version == kSealVersion) {
    seal.scheme = static_cast<SignatureScheme>(U32At(reader, start + 8));
    seal.headerLength = U32At(reader, start + 12);
    seal.imageLength = U32At(reader, start + 16);
    std::memcpy(seal.sha256.data(), reader.Span(start + 20, 32), 32);
    if (seal.IsSigned()) seal.publicKey.assign(reader.Span(start + 52, 65), reader.Span(start + 52, 65) + 65);
    std::memcpy(seal.signature.data(), reader.Span(start + 117, 64), 64);
  } else {
    const bool isSigned = (U32At(reader, start + 4) & kFirstSignedFlag) != 0;
    seal.scheme = isSigned ? SignatureScheme::kEd25519 : SignatureScheme::kNone;
    seal.headerLength = U32At(reader, start + 8);
    seal.imageLength = U32At(reader, start + 12);
    std::memcpy(seal.sha256.data(), reader.Span(start + 16, 32), 32);
    if (isSigned) seal.publicKey.assign(reader.Span(start + 48, 32), reader.Span(start + 48, 32) + 32);
    std::memcpy(seal.signature.data(), reader.Span(start + 80, 64), 64);
  }
  return seal;
}

// The fields of a seal of `format` at `start` say the block behind `end` is theirs: its
// header length, and an image that runs from behind the header to the end of the bytes.
bool FieldsFitTheBlock(const ByteReader& reader, const Format& format, size_t start, size_t end, size_t n) {
  const size_t fields = format.version == kSealVersion ? start + 12 : start + 8;
  const uint32_t header = U32At(reader, fields);
  const uint32_t image = U32At(reader, fields + 4);
  const size_t imageAt = end + 10 + header;
  return (header == 0 || header == kFirstHeaderLength) && imageAt <= n && n - imageAt == image;
}

}  // namespace

size_t SealLengthOf(uint32_t version) {
  for (const Format& format : kFormats) {
    if (format.version == version) return format.length;
  }
  return 0;
}

std::vector<uint8_t> EncodeSeal(const ImageSeal& seal) {
  std::vector<uint8_t> out(kStartTag.begin(), kStartTag.end());
  if (seal.version == kFirstSealVersion) {
    PutU32(out, seal.IsSigned() ? kFirstSignedFlag : 0);
    PutU32(out, seal.headerLength);
    PutU32(out, seal.imageLength);
    PutBytes(out, seal.sha256, 32);
    PutBytes(out, seal.publicKey, 32);
  } else {
    PutU32(out, kSealVersion);
    PutU32(out, static_cast<uint32_t>(seal.scheme));
    PutU32(out, seal.headerLength);
    PutU32(out, seal.imageLength);
    PutBytes(out, seal.sha256, 32);
    PutBytes(out, seal.publicKey, platform::kP256PointLength);
  }
  PutBytes(out, seal.signature, 64);
  out.insert(out.end(), kEndTag.begin(), kEndTag.end());
  return out;
}

SealAt ReadSealEndingAt(const uint8_t* bytes, size_t n, size_t end) {
  SealAt found;
  if (bytes == nullptr || end > n || end < kEndTag.size()) return found;
  const ByteReader reader(bytes, n);
  const bool endTag = reader.Matches(end - kEndTag.size(), kEndTag);
  bool shaped = NearTag(reader, end - kEndTag.size(), kEndTag);
  for (const Format& format : kFormats) {
    if (end < format.length) continue;
    const size_t start = end - format.length;
    const bool versionFits = VersionFieldFits(format, U32At(reader, start + 4));
    if (endTag && reader.Matches(start, kStartTag) && versionFits) {
      found.shape = SealShape::kSeal;
      found.seal = DecodeAt(reader, format, start);
      return found;
    }
    shaped = shaped || NearTag(reader, start, kStartTag) ||
             (versionFits && FieldsFitTheBlock(reader, format, start, end, n));
  }
  if (shaped) found.shape = SealShape::kDamaged;
  return found;
}

std::optional<ImageSeal> DecodeSealEndingAt(const uint8_t* bytes, size_t n, size_t end) {
  return ReadSealEndingAt(bytes, n, end).seal;
}

std::array<uint8_t, 32> Sha256Of(const uint8_t* bytes, size_t n) { return platform::Sha256(bytes, n); }

bool SignSeal(ImageSeal* seal, const platform::SigningKey& key, std::string* error) {
  seal->version = kSealVersion;
  seal->scheme = SignatureScheme::kEcdsaP256Sha256;
  seal->publicKey.assign(key.point.begin(), key.point.end());
  const std::vector<uint8_t> record = EncodeSeal(*seal);
  const std::span<const uint8_t> message(record.data(), kSealSignedLength);
  if (!platform::SignEcdsaP256(key, message, &seal->signature, error)) return false;
  // A key file whose point is not its secret's would sign what no one can check.
  std::string reason;
  if (platform::CheckSignature(seal->Key(), message, seal->signature, &reason) != platform::SignatureCheck::kHolds) {
    *error = "the signing key's public point does not belong to its secret";
    return false;
  }
  return true;
}

}  // namespace zentrel
