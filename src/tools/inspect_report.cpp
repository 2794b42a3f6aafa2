#include "tools/inspect_report.h"

#include <cstdio>
#include <span>
#include <sstream>
#include <string_view>

#include "image/byte_reader.h"
#include "image/marker_scan.h"
#include "image/parse_fields.h"
#include "platform/text/hex_text.h"
#include "tools/image_recognition.h"
#include "tools/option_positions.h"

namespace zentrel::tools {
namespace {

using Json = nlohmann::ordered_json;

// Sixteen digits, the prefix and the terminator make 19 characters, which fit in 24.
std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// A text field as it is, up to its terminator or its capacity.
std::string Plain(const char* text, size_t capacity) {
  // The capacity is tested before the byte is read, so a field without a terminator is safe to
  // pass only with its true array size.
  size_t length = 0;
  while (length < capacity && text[length]) ++length;
  return std::string(text, length);
}

// A text field quoted, its bytes outside printable ASCII written as \xNN.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      quoted += static_cast<char>(c);
    } else {
      quoted += "\\x";
      platform::AppendHexByte(&quoted, c);
    }
  }
  return quoted + "\"";
}

// JSON strings must be UTF-8: bytes outside ASCII are written as \xNN text.
std::string JsonText(const std::string& text) {
  const std::string quoted = Quoted(text);
  // Drops the outer quotes that Quoted adds. The loop then turns a\"b back into a"b, while an
  // escape such as \xe9 stays as it is, because its backslash is followed by neither a quote nor a
  // backslash.
  std::string inner = quoted.substr(1, quoted.size() - 2);
  std::string out;
  for (size_t i = 0; i < inner.size(); ++i) {
    // Undo the quoting of '"' and '\' (the JSON writer escapes them itself).
    if (inner[i] == '\\' && i + 1 < inner.size() && (inner[i + 1] == '"' || inner[i + 1] == '\\')) ++i;
    out += inner[i];
  }
  return out;
}

std::string SerialText(const ByteReader& bytes, const BiosImage& record) {
  const auto offset = bytes.OffsetOf(record.serialNumber);
  // A serial number pointer that yields no offset in the image gives an empty text.
  if (!offset) return std::string();
  // The parser only sets a serial number whose text ends inside the image.
  char serial[100];
  // Asks for at most 99 characters, which leaves room for a terminator in the buffer.
  bytes.CString(*offset, sizeof serial - 1, serial, sizeof serial);
  return Plain(serial, sizeof serial);
}

const char* VerdictName(SealVerdict verdict) {
  switch (verdict) {
    case SealVerdict::kSealed: return "holds";
    case SealVerdict::kDamaged: return "damaged";
    case SealVerdict::kUncheckable: return "uncheckable";
    case SealVerdict::kUnsealed: break;
  }
  return "none";
}

}  // namespace

std::optional<EmbeddedBlock> FindEmbeddedBlock(std::span<const uint8_t> bytes) {
  std::string lastOptions;
  const EmbeddedScan scan = ScanForEmbeddedImage(bytes.data(), bytes.size(), [&](const char* options) {
    lastOptions.assign(options, kOptionStringLength);
  });
  if (!scan.markerFound) return std::nullopt;
  EmbeddedBlock block;
  block.imageOffset = scan.imageOffset;
  block.imageSize = scan.imageSize;
  const ByteReader reader(bytes.data(), bytes.size());
  const std::string marker = std::string(kMarkerFirstHalf) + kMarkerSecondHalf;
  const size_t headed = kMarkerLineLength + kHeaderLength;
  if (scan.imageOffset >= headed && reader.Matches(scan.imageOffset - kHeaderLength, "Z!SH") &&
      reader.Matches(scan.imageOffset - headed, marker)) {
    block.headerOffset = scan.imageOffset - kHeaderLength;
    block.markerOffset = scan.imageOffset - headed;
    block.optionString = lastOptions;
  } else {
    block.markerOffset = scan.imageOffset >= kMarkerLineLength ? scan.imageOffset - kMarkerLineLength : 0;
  }
  block.seal = CheckSeals(bytes.data(), bytes.size(), scan);
  return block;
}

std::string InspectReport(const BiosImage& record, uint32_t runStatus, bool loaded) {
  const ByteReader bytes = ByteReader::Of(record);
  std::ostringstream out;
  auto pointer = [&](const uint8_t* p) {
    const auto offset = bytes.OffsetOf(p);
    return offset ? "offset " + Hex(*offset) : std::string("not found");
  };
  out << "layout: " << (layout::Of(record.flags) == layout::Kind::Award     ? "Award"
                        : layout::Of(record.flags) == layout::Kind::Phoenix ? "Phoenix"
                                                                            : "Corvane")
      << "\n";
  out << "flags: " << Hex(record.flags) << "\n";
  out << "physicalAddress: " << Hex(record.physicalAddress) << "\n";
  out << "size: " << record.size << "\n";
  out << "imageLoaded: " << (loaded ? 1 : 0) << "\n";
  out << "version: " << Quoted(Plain(record.version, sizeof record.version)) << "\n";
  out << "modelId: " << Quoted(Plain(record.modelId, sizeof record.modelId)) << "\n";
  out << "serialNumber: " << pointer(record.serialNumber);
  if (bytes.OffsetOf(record.serialNumber)) out << " " << Quoted(SerialText(bytes, record));
  out << "\n";
  out << "releaseDateText: " << Quoted(Plain(record.releaseDateText, sizeof record.releaseDateText)) << "\n";
  out << "releaseDate: " << record.releaseDate << "\n";
  out << "buildTimeText: " << Quoted(Plain(record.buildTimeText, sizeof record.buildTimeText)) << "\n";
  out << "buildTime: " << record.buildTime << "\n";
  out << "f0Block: " << record.f0Block << "\n";
  out << "flashModule: " << pointer(record.flashModule) << "\n";
  out << "bootBlockPresent: " << record.bootBlockPresent << "\n";
  out << "romTypeText: " << Quoted(Plain(record.romTypeText, sizeof record.romTypeText)) << "\n";
  out << "checksum: " << Hex(record.checksum) << "\n";
  std::string foundNames;
  for (const AreaField& field : AreaFields()) {
    const uint8_t* area = record.*field.area;
    const uint32_t length = record.*field.length;
    out << field.name << ": ";
    if (bytes.ContainsArea(area, length)) {
      out << "offset " << Hex(*bytes.OffsetOf(area)) << " length " << Hex(length) << "\n";
    } else if (record.areasOutside & AreaBit(field)) {
      out << "outside the image (its table entry points past its bytes)\n";
    } else {
      out << "not found\n";
    }
    if (runStatus & field.foundBit) foundNames += std::string(" ") + field.name;
  }
  out << "found: " << Hex(runStatus) << foundNames << "\n";
  return out.str();
}

Json InspectJson(const BiosImage& record, uint32_t runStatus, bool loaded) {
  const ByteReader bytes = ByteReader::Of(record);
  auto offsetOrNull = [&](const uint8_t* p) -> Json {
    const auto offset = bytes.OffsetOf(p);
    return offset ? Json(*offset) : Json(nullptr);
  };
  Json out;
  out["layout"] = LayoutName(layout::Of(record.flags));
  out["flags"] = record.flags;
  out["physicalAddress"] = record.physicalAddress;
  out["size"] = record.size;
  out["imageLoaded"] = loaded;
  out["version"] = JsonText(Plain(record.version, sizeof record.version));
  out["modelId"] = JsonText(Plain(record.modelId, sizeof record.modelId));
  out["serialNumber"] = bytes.OffsetOf(record.serialNumber) ? Json(JsonText(SerialText(bytes, record))) : Json(nullptr);
  out["releaseDateText"] = JsonText(Plain(record.releaseDateText, sizeof record.releaseDateText));
  out["releaseDate"] = record.releaseDate;
  out["buildTimeText"] = JsonText(Plain(record.buildTimeText, sizeof record.buildTimeText));
  out["buildTime"] = record.buildTime;
  out["f0Block"] = record.f0Block;
  out["flashModule"] = offsetOrNull(record.flashModule);
  out["bootBlockPresent"] = record.bootBlockPresent != 0;
  out["checksum"] = record.checksum;
  Json areas = Json::object();
  Json found = Json::array();
  Json outside = Json::array();
  for (const AreaField& field : AreaFields()) {
    const uint8_t* area = record.*field.area;
    const uint32_t length = record.*field.length;
    areas[field.name] = bytes.ContainsArea(area, length) ? Json{{"offset", *bytes.OffsetOf(area)}, {"length", length}}
                                                         : Json(nullptr);
    if (runStatus & field.foundBit) found.push_back(field.name);
    if (record.areasOutside & AreaBit(field)) outside.push_back(field.name);
  }
  out["areas"] = areas;
  out["found"] = found;
  out["outside"] = outside;
  return out;
}

std::string BlockReport(const EmbeddedBlock& block) {
  std::ostringstream out;
  out << "block: marker at " << Hex(block.markerOffset) << "\n";
  out << "header: " << (block.headerOffset ? "offset " + Hex(*block.headerOffset) : std::string("none")) << "\n";
  out << "imageOffset: " << Hex(block.imageOffset) << "\n";
  out << "imageSize: " << block.imageSize << "\n";
  if (block.headerOffset) {
    out << "options: " << block.optionString << "\n";
    for (const OptionPosition& position : OptionPositions()) {
      const std::string value = block.optionString.substr(static_cast<size_t>(position.first),
                                                          static_cast<size_t>(position.last - position.first + 1));
      char name[16];
      std::snprintf(name, sizeof name, position.first == position.last ? "option %d" : "option %d-%d", position.first,
                    position.last);
      out << name << ": " << (position.first == 31 ? Quoted(value) : value) << " " << position.field << "\n";
    }
  }
  out << "seal: " << VerdictName(block.seal.verdict) << "\n";
  if (block.seal.seal) {
    const ImageSeal& seal = *block.seal.seal;
    out << "sealVersion: " << seal.version << "\n";
    out << "sha256: " << platform::HexText(seal.sha256) << "\n";
    out << "digestCovers: " << DigestCoverage(seal.version) << " (offset " << Hex(block.seal.digestOffset)
        << " length " << Hex(block.seal.digestLength) << ")\n";
    out << "signed: " << (seal.IsSigned() ? std::string("yes (") + platform::SchemeName(seal.scheme) + ")" : "no")
        << "\n";
    if (seal.IsSigned()) out << "publicKey: " << platform::HexText(seal.publicKey) << "\n";
  }
  return out.str();
}

Json BlockJson(const EmbeddedBlock& block) {
  Json out;
  out["markerOffset"] = block.markerOffset;
  out["headerOffset"] = block.headerOffset ? Json(*block.headerOffset) : Json(nullptr);
  out["imageOffset"] = block.imageOffset;
  out["imageSize"] = block.imageSize;
  if (block.headerOffset) {
    out["optionString"] = JsonText(block.optionString);
    Json positions = Json::array();
    for (const OptionPosition& position : OptionPositions()) {
      const std::string value = block.optionString.substr(static_cast<size_t>(position.first),
                                                          static_cast<size_t>(position.last - position.first + 1));
      Json entry{{"position", position.first}, {"field", position.field}, {"effect", position.effect}};
      if (position.first == 31) {
        entry["value"] = JsonText(value);
      } else {
        entry["on"] = value == "1";
      }
      positions.push_back(entry);
    }
    out["options"] = positions;
  } else {
    out["optionString"] = nullptr;
  }
  Json seal{{"verdict", VerdictName(block.seal.verdict)}};
  if (block.seal.seal) {
    const ImageSeal& found = *block.seal.seal;
    seal["version"] = found.version;
    seal["sha256"] = platform::HexText(found.sha256);
    seal["digestCovers"] = {{"what", DigestCoverage(found.version)},
                            {"offset", block.seal.digestOffset},
                            {"length", block.seal.digestLength}};
    seal["signed"] = found.IsSigned();
    if (found.IsSigned()) {
      seal["scheme"] = platform::SchemeName(found.scheme);
      seal["publicKey"] = platform::HexText(found.publicKey);
    }
  }
  out["seal"] = seal;
  return out;
}

}  // namespace zentrel::tools
