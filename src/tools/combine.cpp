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
#include "tools/combine_checks.h"
#include "tools/image_recognition.h"
#include "tools/option_positions.h"
#include "tools/program_output.h"
#include "tools/whole_file.h"

namespace zentrel::tools {
namespace {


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
                                  const std::vector<uint8_t>& image) {
  return {{seal.data(), seal.size()},
          {kMarkerFirstHalf, kMarkerHalfLength},
          {kMarkerSecondHalf, kMarkerHalfLength},
          {"\r\n", 2},
          {header.data(), header.size()},
          {image.data(), image.size()}};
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

  std::vector<uint8_t> image;
  if (!ReadWholeFile(options.imagePath, &image, error)) return false;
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
  std::string signingKey;
  if (options.signingKey) {
    std::vector<uint8_t> key;
    if (!ReadWholeFile(*options.signingKey, &key, error, 64 * 1024)) return false;
    signingKey.assign(key.begin(), key.end());
  }
  ImageSeal seal;
  seal.headerLength = static_cast<uint32_t>(header.size());
  seal.imageLength = static_cast<uint32_t>(image.size());
  seal.sha256 = Sha256Of(image.data(), image.size());
  if (options.signingKey &&
      !SignSeal(&seal, signingKey, header.data(), header.size(), image.data(), image.size(), error)) {
    return false;
  }
  const std::vector<uint8_t> sealBytes = EncodeSeal(seal);

  TemporaryFile output;
  if (!output.Create(options.outPath, error)) return false;
  if (!WriteStrippedUpdater(updater, output.Path(), error)) return false;

  uint64_t updaterBytes = 0;
  if (!FileSize(output.Path(), &updaterBytes, error)) return false;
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

  if (!AppendPieces(output.Path(), ImageBlock(sealBytes, header, image), error)) return false;
  std::vector<uint8_t> program;
  if (!ReadWholeFile(output.Path(), &program, error)) return false;
  if (!RenameOver(output.Path(), options.outPath, error)) return false;
  output.Release();

  done.layout = facts.kind ? LayoutName(*facts.kind) : "unrecognised";
  done.modelId = facts.modelId;
  done.version = facts.version;
  done.releaseDate = facts.releaseDate;
  done.imageSize = image.size();
  done.optionString = std::string(header.begin() + kHeaderTagLength, header.end());
  done.defaultOptions = !options.zsetPath && !options.optionString;
  done.outputSize = program.size();
  done.outputSha256 = Hex(Sha256Of(program.data(), program.size()));
  done.signedBlock = seal.isSigned;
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
    out << "(choose others with --options STRING or --zset FILE; the positions are in the README)\n";
  }
  out << "signed: " << (result.signedBlock ? "yes (Ed25519)" : "no") << "\n";
  out << "output size: " << result.outputSize << " bytes\n";
  out << "output SHA-256: " << result.outputSha256 << "\n";
  return 0;
}

}  // namespace zentrel::tools
