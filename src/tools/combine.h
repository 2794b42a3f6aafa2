// zentrel-combine: makes an update program from the updater and a BIOS image. The
// output is a copy of the updater without its debug information, then the marker line,
// an optional "Z!SH" header with its 34-character option string, then the image; the
// loader of the updater finds the image by that marker when the program runs.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zentrel::tools {

constexpr uint32_t kLargestRomBlocks = 65;  // the lock-bit table has one entry a block
constexpr uint32_t kRomBlockSize = 0x10000;
constexpr size_t kZsetFileSize = 38;        // "Z!SH" and the option string

struct CombineOptions {
  std::string updaterPath;  // empty: "zentrel" beside the running tool
  std::string imagePath;
  std::string outPath;
  std::optional<std::string> zsetPath;
  std::optional<std::string> optionString;
  std::optional<uint32_t> romBlocks;  // the ROM the program is meant for; none: the largest
  bool force = false;                 // take an image the checks would refuse, with a warning
  std::optional<std::string> signingKey;  // an ECDSA P-256 private key (PEM) to sign with
};

// What was written, for the summary.
struct CombineResult {
  std::string layout;        // "corvane", "award", "phoenix", or "unrecognised"
  std::string modelId, version, releaseDate;
  uint64_t imageSize = 0;
  std::string optionString;  // empty: no header
  bool defaultOptions = false;
  uint64_t outputSize = 0;
  std::string outputSha256;  // hex
  bool signedBlock = false;
  std::vector<std::string> warnings;
};

// Reads the command line (without the program's name). False with a message for an
// unknown or incomplete argument, an option string that is not 34 characters, both a
// zset file and an option string, or a block count outside 1 to 65.
bool ParseCombineArguments(const std::vector<std::string>& args, CombineOptions* options, std::string* error);

// Writes the update program to options.outPath with mode 0755, through a temporary
// file beside it that replaces the output only when it is whole. Without --zset or
// --options the header carries the layout's safe default string. Refuses (false with a
// message, leaving no file behind) a zset file that is not 38 bytes starting "Z!SH", a
// missing, unreadable or empty image, an image that holds the marker line, an output
// that is one of the inputs, a program longer than the loader reads (the ROM size plus
// 2 MiB), and, unless forced, an image that no layout recognises, that is not a whole
// number of 64 KiB blocks, or that is an executable or text.
bool WriteUpdateProgram(const CombineOptions& options, std::string* error, CombineResult* result = nullptr);

// The tool: arguments, usage on --help, messages on err. Returns the exit status.
int RunCombine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string CombineUsage();

}  // namespace zentrel::tools
