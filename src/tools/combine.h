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
};

// Reads the command line (without the program's name). False with a message for an
// unknown or incomplete argument, an option string that is not 34 characters, both a
// zset file and an option string, or a block count outside 1 to 65.
bool ParseCombineArguments(const std::vector<std::string>& args, CombineOptions* options, std::string* error);

// Writes the update program to options.outPath with mode 0755, through a temporary
// file beside it that replaces the output only when it is whole. Refuses (false with a
// message, leaving no file behind) a zset file that is not 38 bytes starting "Z!SH", a
// missing or empty image, and a program longer than the loader reads: the ROM size
// plus 2 MiB.
bool WriteUpdateProgram(const CombineOptions& options, std::string* error);

// The tool: arguments, usage on --help, messages on err. Returns the exit status.
int RunCombine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string CombineUsage();

}  // namespace zentrel::tools
