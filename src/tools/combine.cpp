#include "tools/combine.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "image/image_loading.h"
#include "image/image_seal.h"
#include "image/marker_scan.h"
#include "platform/files/scratch_file.h"
#include "platform/host/locked_memory.h"
#include "platform/text/hex_text.h"
#include "platform/trust/key_files.h"
#include "tools/combine_checks.h"
#include "tools/image_recognition.h"
#include "tools/option_positions.h"
#include "tools/program_output.h"
#include "tools/tool_arguments.h"
#include "tools/whole_file.h"

namespace zentrel::tools {
namespace {

// Takes plain decimal digits only, so a sign or a space fails, while "065" gives 65. Three digits
// keep the value at 999 or less, so the sum cannot overflow before the range check. *blocks is
// written only on success.
bool ParseBlocks(const std::string& text, uint32_t* blocks) {
  if (text.empty() || text.size() > 3) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value < 1 || value > kLargestRomBlocks) return false;
  *blocks = value;
  return true;
}

// The block behind the updater. The marker goes out as its two halves, one after the
// other, so that not even this tool holds it whole.
std::vector<FilePiece> ImageBlock(const std::vector<uint8_t>& seal, const std::vector<uint8_t>& header,
                                  std::span<const uint8_t> image) {
  return {{seal.data(), seal.size()},
          {kMarkerFirstHalf, kMarkerHalfLength},
          {kMarkerSecondHalf, kMarkerHalfLength},
          {"\r\n", 2},
          {header.data(), header.size()},
          {image.data(), image.size()}};
}

// The seal's digest: the marker line, the header and the image, as they follow the seal.
std::array<uint8_t, 32> BlockDigest(const std::vector<uint8_t>& header, std::span<const uint8_t> image) {
  std::vector<uint8_t> block;
  block.reserve(kMarkerLineLength + header.size() + image.size());
  // Through pointers the compiler must read at run time: folded, the two halves would
  // stand together as one constant in this tool's code.
  const char* volatile first = kMarkerFirstHalf;
  const char* volatile second = kMarkerSecondHalf;
  block.insert(block.end(), first, first + kMarkerHalfLength);
  block.insert(block.end(), second, second + kMarkerHalfLength);
  block.insert(block.end(), {'\r', '\n'});
  block.insert(block.end(), header.begin(), header.end());
  block.insert(block.end(), image.begin(), image.end());
  return Sha256Of(block.data(), block.size());
}

bool ReadSigningKey(const std::string& path, std::optional<platform::SigningKey>* key, std::string* error) {
  std::vector<uint8_t> text;
  if (!ReadWholeFile(path, &text, error, 64 * 1024)) return false;
  *key = platform::SigningKeyFromPem(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  if (!text.empty()) platform::WipeBytes(text.data(), text.size());
  if (!*key) {
    *error = path + ": not an ECDSA P-256 private key in PEM form "
                    "(openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out KEY)";
    return false;
  }
  return true;
}

}  // namespace

std::string CombineUsage() {
  return "Usage: zentrel-combine --image FILE --out FILE [--zset FILE | --options STRING]\n"
         "                       [--sign KEY] [--force] [--updater FILE] [--rom-blocks N]\n"
         "Makes an update program: the updater without its debug information, the seal\n"
         "(the SHA-256 of the block that follows it, and with --sign an ECDSA P-256\n"
         "signature), then the image block\n"
         "(marker line, the \"Z!SH\" header with the option string, the image).\n"
         "  --image FILE       the BIOS image to carry (a whole number of 64 KiB blocks that\n"
         "                     a layout recognises)\n"
         "  --out FILE         the update program to write (mode 0755); not one of the inputs\n"
         "  --zset FILE        the header from a zset file (38 bytes, starting \"Z!SH\")\n"
         "  --options STRING   the header from a 34-character option string\n"
         "                     without --zset or --options: verify size, model ID, checksum\n"
         "                     and release date, keep the DMI data and the boot block, and\n"
         "                     for a Phoenix image run its own flash module\n"
         "  --sign KEY         sign with an ECDSA P-256 private key in PEM form (openssl\n"
         "                     genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256)\n"
         "  --force            take an image the checks refuse (no layout, not whole blocks,\n"
         "                     an executable or text), with a warning\n"
         "  --updater FILE     the updater to copy (default: zentrel beside this tool,\n"
         "                     else ../lib/zentrel/zentrel of an installation)\n"
         "  --rom-blocks N     the ROM size the program is for, in 64 KiB blocks (1 to 65;\n"
         "                     default 65): the loader reads the ROM size plus 2 MiB of\n"
         "                     the program, so the whole program must fit in that\n"
         "The 34 option positions and what each does: the table \"Option string\" in\n"
         "docs/tools.md.\n";
}

bool ParseCombineArguments(const std::vector<std::string>& args, CombineOptions* options, std::string* error) {
  *options = CombineOptions{};
  static const ToolOption kOptions[] = {{"force"},          {"image", true},   {"out", true},     {"updater", true},
                                        {"sign", true},     {"zset", true},    {"options", true}, {"rom-blocks", true}};
  const bool parsed = ForEachToolArgument(args, kOptions, [&](const ToolArgument& argument) {
    if (argument.kind == ArgumentKind::MissingValue) {
      *error = argument.text + " needs a value";
      return false;
    }
    if (argument.kind != ArgumentKind::Option) {
      *error = "unknown argument " + argument.text;
      return false;
    }
    const std::string& name = argument.name;
    const std::string& value = argument.value;
    if (name == "force") {
      options->force = true;
    } else if (name == "image") {
      options->imagePath = value;
    } else if (name == "out") {
      options->outPath = value;
    } else if (name == "updater") {
      options->updaterPath = value;
    } else if (name == "sign") {
      options->signingKey = value;
    } else if (name == "zset") {
      options->zsetPath = value;
    } else if (name == "options") {
      if (value.size() != kOptionStringLength) {
        *error = "the option string must be exactly 34 characters, not " + std::to_string(value.size());
        return false;
      }
      options->optionString = value;
    } else if (name == "rom-blocks") {
      uint32_t blocks = 0;
      if (!ParseBlocks(value, &blocks)) {
        *error = "--rom-blocks must be a number of 64 KiB blocks from 1 to 65, not " + value;
        return false;
      }
      options->romBlocks = blocks;
    }
    return true;
  });
  if (!parsed) return false;
  if (options->imagePath.empty() || options->outPath.empty()) {
    *error = "both --image and --out are needed";
    return false;
  }
  if (options->zsetPath && options->optionString) {
    *error = "give either --zset or --options, not both";
    return false;
  }
  return true;
}

namespace {

// The inputs that the output must not replace.
bool OutputIsAnInput(const CombineOptions& options, const std::string& updater, std::string* error) {
  // True means refuse, the reverse of the other helpers here. The updater comes as its own
  // argument because options.updaterPath is empty when the default one is used.
  std::vector<std::string> inputs = {options.imagePath, updater};
  if (options.zsetPath) inputs.push_back(*options.zsetPath);
  if (options.signingKey) inputs.push_back(*options.signingKey);
  for (const std::string& input : inputs) {
    if (SameFile(options.outPath, input)) {
      *error = "the output " + options.outPath + " is the input " + input + ": choose another --out";
      return true;
    }
  }
  return false;
}

// Fills the header from the zset file, else from the given option string, else from the layout's
// default. On success it is 38 bytes in each case, the 4-byte tag and 34 characters, which lets
// the caller cut off the tag to get the option string.
bool ReadHeader(const CombineOptions& options, std::optional<layout::Kind> kind, std::vector<uint8_t>* header,
                std::string* error) {
  if (options.zsetPath) {
    if (!ReadWholeFile(*options.zsetPath, header, error, 4096)) return false;
    if (header->size() != kZsetFileSize || std::memcmp(header->data(), kHeaderTag, kHeaderTagLength) != 0) {
      *error = "the zset file " + *options.zsetPath + " must be exactly 38 bytes starting \"Z!SH\" (it has " +
               std::to_string(header->size()) + " bytes)";
      return false;
    }
    return true;
  }
  // An image without a recognised layout gets the Corvane default.
  const std::string optionString = options.optionString ? *options.optionString
                                                        : DefaultOptionString(kind.value_or(layout::Kind::Corvane));
  header->assign(kHeaderTag, kHeaderTag + kHeaderTagLength);
  header->insert(header->end(), optionString.begin(), optionString.end());
  return true;
}

}  // namespace

bool WriteUpdateProgram(const CombineOptions& options, std::string* error, CombineResult* result) {
  CombineResult local;
  CombineResult& done = result ? *result : local;
  done = CombineResult{};
  const std::string updater = options.updaterPath.empty() ? DefaultUpdaterPath() : options.updaterPath;
  if (!IsReadableRegularFile(updater, error)) {
    *error = "cannot read the updater: " + *error;
    return false;
  }
  if (OutputIsAnInput(options, updater, error)) return false;

  MappedFile imageFile;
  if (!imageFile.Open(options.imagePath, error)) return false;
  const std::span<uint8_t> image = imageFile.Bytes();
  if (image.empty()) {
    *error = "the image " + options.imagePath + " is empty";
    return false;
  }
  const ImageFacts facts = CheckImageToPack(image, options.imagePath);
  if (!facts.refusal.empty()) {
    *error = facts.refusal;
    return false;
  }
  if (!facts.doubts.empty()) {
    if (!options.force) {
      *error = facts.doubts.front() + " (--force takes it anyway)";
      return false;
    }
    done.warnings = facts.doubts;
  }

  std::vector<uint8_t> header;
  if (!ReadHeader(options, facts.kind, &header, error)) return false;
  std::optional<platform::SigningKey> signingKey;
  if (options.signingKey && !ReadSigningKey(*options.signingKey, &signingKey, error)) return false;
  ImageSeal seal;
  seal.headerLength = static_cast<uint32_t>(header.size());
  seal.imageLength = static_cast<uint32_t>(image.size());
  seal.sha256 = BlockDigest(header, image);
  if (signingKey && !SignSeal(&seal, *signingKey, error)) return false;
  const std::vector<uint8_t> sealBytes = EncodeSeal(seal);

  // The stripped copy is made beside the output, read back, and written with the block
  // as one new file.
  platform::ScratchFile stripped;
  int code = 0;
  if (!stripped.Create(options.outPath, &code)) {
    *error = "cannot create a temporary file beside " + options.outPath + ": " + std::strerror(code);
    return false;
  }
  if (!WriteStrippedUpdater(updater, stripped.Path(), error)) return false;
  std::vector<uint8_t> program;
  if (!ReadWholeFile(stripped.Path(), &program, error)) return false;

  const uint64_t updaterBytes = program.size();
  const uint32_t blocks = options.romBlocks.value_or(kLargestRomBlocks);
  const uint64_t readByLoader = static_cast<uint64_t>(blocks) * kRomBlockSize + kImageBufferSlack;
  const uint64_t total = updaterBytes + sealBytes.size() + kMarkerLineLength + header.size() + image.size();
  if (total > readByLoader) {
    std::ostringstream message;
    message << "the update program would be " << total << " bytes (updater " << updaterBytes
            << " bytes after stripping, image " << image.size() << " bytes), but the loader reads only "
            << readByLoader << " bytes of it for a ROM of " << blocks
            << " blocks (the ROM size plus 2 MiB): the end of the image would be lost";
    *error = message.str();
    return false;
  }

  for (const FilePiece& piece : ImageBlock(sealBytes, header, image)) {
    const auto* bytes = static_cast<const uint8_t*>(piece.bytes);
    program.insert(program.end(), bytes, bytes + piece.length);
  }
  if (!WriteProgramFile(options.outPath, {{program.data(), program.size()}}, error)) return false;

  done.layout = facts.kind ? LayoutName(*facts.kind) : "unrecognised";
  done.modelId = facts.modelId;
  done.version = facts.version;
  done.releaseDate = facts.releaseDate;
  done.imageSize = image.size();
  done.optionString = std::string(header.begin() + kHeaderTagLength, header.end());
  done.defaultOptions = !options.zsetPath && !options.optionString;
  done.outputSize = program.size();
  done.outputSha256 = platform::HexText(Sha256Of(program.data(), program.size()));
  done.signedBlock = seal.IsSigned();
  return true;
}

int RunCombine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << CombineUsage();
    return 0;
  }
  CombineOptions options;
  std::string error;
  if (!ParseCombineArguments(args, &options, &error)) {
    err << "zentrel-combine: " << error << "\n" << CombineUsage();
    return 2;
  }
  CombineResult result;
  if (!WriteUpdateProgram(options, &error, &result)) {
    err << "zentrel-combine: " << error << "\n";
    return 1;
  }
  for (const std::string& warning : result.warnings) err << "zentrel-combine: warning: " << warning << " (--force)\n";
  out << "zentrel-combine: wrote " << options.outPath << "\n";
  out << "layout: " << result.layout << "\n";
  out << "model ID: \"" << result.modelId << "\"\n";
  out << "version: \"" << result.version << "\"\n";
  out << "release date: " << result.releaseDate << "\n";
  out << "image size: " << result.imageSize << " bytes (" << result.imageSize / kRomBlockSize << " blocks)\n";
  out << "options: " << result.optionString << (result.defaultOptions ? " (the default)" : "") << "\n";
  out << "options on: " << DecodedOptions(result.optionString) << "\n";
  if (result.defaultOptions) {
    out << "(choose others with --options STRING or --zset FILE; the positions are in docs/tools.md)\n";
  }
  out << "signed: " << (result.signedBlock ? "yes (ECDSA P-256 with SHA-256)" : "no") << "\n";
  out << "output size: " << result.outputSize << " bytes\n";
  out << "output SHA-256: " << result.outputSha256 << "\n";
  // The program loads its driver from its own folder when it runs as an administrator.
  out << "The program needs flash.sys beside it (or the flash service) to update a BIOS.\n";
  return 0;
}

}  // namespace zentrel::tools
