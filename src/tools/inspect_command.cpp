#include "tools/inspect_command.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "app/run_state.h"
#include "image/bios_image_parser.h"
#include "image/byte_reader.h"
#include "image/checksum.h"
#include "image/parse_fields.h"
#include "platform/number_text.h"

namespace zentrel::tools {
namespace {

const char kUsage[] = "usage: zentrel-inspect --layout corvane|award|phoenix [--base 0xADDR] [--loaded] FILE\n";

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// A text field quoted, its bytes outside printable ASCII written as \xNN.
std::string Quoted(const char* text, size_t capacity) {
  std::string quoted = "\"";
  for (size_t i = 0; i < capacity && text[i]; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      quoted += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      quoted += escaped;
    }
  }
  return quoted + "\"";
}

std::string Pointer(const ByteReader& bytes, const uint8_t* pointer) {
  const auto offset = bytes.OffsetOf(pointer);
  return offset ? "offset " + Hex(*offset) : "not found";
}

const char* LayoutName(uint32_t flags) {
  switch (layout::Of(flags)) {
    case layout::Kind::Award: return "Award";
    case layout::Kind::Phoenix: return "Phoenix";
    case layout::Kind::Corvane: break;
  }
  return "Corvane";
}

int Usage(std::ostream& err, const std::string& message) {
  err << "zentrel-inspect: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

std::string InspectReport(const BiosImage& record, uint32_t runStatus, bool loaded) {
  const ByteReader bytes = ByteReader::Of(record);
  std::ostringstream out;
  out << "layout: " << LayoutName(record.flags) << "\n";
  out << "flags: " << Hex(record.flags) << "\n";
  out << "physicalAddress: " << Hex(RomInfo.physicalAddress) << "\n";
  out << "size: " << record.size << "\n";
  out << "imageLoaded: " << (loaded ? 1 : 0) << "\n";
  out << "version: " << Quoted(record.version, sizeof record.version) << "\n";
  out << "modelId: " << Quoted(record.modelId, sizeof record.modelId) << "\n";
  out << "serialNumber: " << Pointer(bytes, record.serialNumber);
  if (const auto offset = bytes.OffsetOf(record.serialNumber)) {
    // The parser only sets a serial number whose text ends inside the image.
    char serial[100];
    bytes.CString(*offset, sizeof serial - 1, serial, sizeof serial);
    out << " " << Quoted(serial, sizeof serial);
  }
  out << "\n";
  out << "releaseDateText: " << Quoted(record.releaseDateText, sizeof record.releaseDateText) << "\n";
  out << "releaseDate: " << record.releaseDate << "\n";
  out << "buildTimeText: " << Quoted(record.buildTimeText, sizeof record.buildTimeText) << "\n";
  out << "buildTime: " << record.buildTime << "\n";
  out << "f0Block: " << record.f0Block << "\n";
  out << "flashModule: " << Pointer(bytes, record.flashModule) << "\n";
  out << "bootBlockPresent: " << record.bootBlockPresent << "\n";
  out << "romTypeText: " << Quoted(record.romTypeText, sizeof record.romTypeText) << "\n";
  out << "checksum: " << Hex(record.checksum) << "\n";
  std::string foundNames;
  for (const AreaField& field : AreaFields()) {
    const uint8_t* area = record.*field.area;
    const uint32_t length = record.*field.length;
    out << field.name << ": ";
    if (bytes.ContainsArea(area, length)) {
      out << "offset " << Hex(*bytes.OffsetOf(area)) << " length " << Hex(length) << "\n";
    } else {
      out << "not found\n";
    }
    if (runStatus & field.foundBit) foundNames += std::string(" ") + field.name;
  }
  out << "found: " << Hex(runStatus) << foundNames << "\n";
  return out.str();
}

int RunInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<layout::Kind> kind;
  std::optional<uint32_t> base;
  bool loaded = false;
  std::string file;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out << kUsage;
      return 0;
    } else if (arg == "--loaded") {
      loaded = true;
    } else if (arg == "--layout" || arg == "--base") {
      if (i + 1 >= args.size()) return Usage(err, "missing value after " + arg);
      const std::string& value = args[++i];
      if (arg == "--base") {
        const auto number = platform::ParseNumberText(value);
        if (!number) return Usage(err, "not an address: " + value);
        base = static_cast<uint32_t>(*number);
      } else if (value == "corvane") {
        kind = layout::Kind::Corvane;
      } else if (value == "award") {
        kind = layout::Kind::Award;
      } else if (value == "phoenix") {
        kind = layout::Kind::Phoenix;
      } else {
        return Usage(err, "unknown layout: " + value);
      }
    } else if (arg.rfind("--", 0) == 0 || !file.empty()) {
      return Usage(err, "unexpected argument: " + arg);
    } else {
      file = arg;
    }
  }
  if (!kind) return Usage(err, "--layout is required");
  if (file.empty()) return Usage(err, "no image file given");

  std::ifstream input(file, std::ios::binary);
  if (!input.is_open()) {
    err << "zentrel-inspect: cannot open " << file << "\n";
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  if (input.bad()) {
    err << "zentrel-inspect: cannot read " << file << "\n";
    return 1;
  }
  if (bytes.size() > UINT32_MAX) {
    err << "zentrel-inspect: " << file << " is larger than 4 GiB\n";
    return 1;
  }

  ResetRunState();
  RunOptions.imageLoaded = loaded ? 1 : 0;
  RomInfo.physicalAddress = base ? *base : static_cast<uint32_t>(0x100000000ull - bytes.size());
  RomInfo.size = static_cast<uint32_t>(bytes.size());
  RomInfo.data = bytes.data();
  RomInfo.flags = *kind == layout::Kind::Award ? layout::kAward : *kind == layout::Kind::Phoenix ? layout::kPhoenix : 0;
  ParseBiosImage(RomInfo);
  ComputeChecksum(RomInfo);
  out << "file: " << file << "\n" << InspectReport(RomInfo, RunStatus, loaded);
  RomInfo.data = nullptr;
  return 0;
}

}  // namespace zentrel::tools
