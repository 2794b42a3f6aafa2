#include "tools/inspect_command.h"

#include <optional>

#include "records/run_state.h"
#include "platform/text/number_text.h"
#include "tools/image_recognition.h"
#include "tools/inspect_report.h"
#include "tools/whole_file.h"

namespace zentrel::tools {
namespace {

const char kUsage[] =
    "Usage: zentrel-inspect [--layout corvane|award|phoenix] [--base 0xADDR] [--loaded] [--json] FILE\n"
    "Parses a ROM image, or the image block of an update program, and prints what the\n"
    "updater's parser finds. Without --layout the layout is recognised from the image's\n"
    "own tags. An update program shows its block: where it starts, the option string\n"
    "position by position, its seal, then its image parsed as the updater loads it.\n";

int Usage(std::ostream& err, const std::string& message) {
  err << "zentrel-inspect: " << message << "\n" << kUsage;
  return 2;
}

struct InspectArguments {
  std::optional<layout::Kind> kind;
  std::optional<uint32_t> base;
  bool loaded = false;
  bool json = false;
  std::string file;
};

// 0 when parsed; otherwise the exit status (a usage error, or 0 after --help).
std::optional<int> ParseArguments(const std::vector<std::string>& args, InspectArguments* parsed, std::ostream& out,
                                  std::ostream& err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out << kUsage;
      return 0;
    } else if (arg == "--loaded") {
      parsed->loaded = true;
    } else if (arg == "--json") {
      parsed->json = true;
    } else if (arg == "--layout" || arg == "--base") {
      if (i + 1 >= args.size()) return Usage(err, "missing value after " + arg);
      const std::string& value = args[++i];
      if (arg == "--base") {
        const auto number = platform::ParseNumberText(value);
        if (!number) return Usage(err, "not an address: " + value);
        parsed->base = static_cast<uint32_t>(*number);
      } else if (const auto kind = LayoutNamed(value)) {
        parsed->kind = kind;
      } else {
        return Usage(err, "unknown layout: " + value);
      }
    } else if (arg.rfind("--", 0) == 0 || !parsed->file.empty()) {
      return Usage(err, "unexpected argument: " + arg);
    } else {
      parsed->file = arg;
    }
  }
  if (parsed->file.empty()) return Usage(err, "no image file given");
  return std::nullopt;
}

}  // namespace

int RunInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  InspectArguments a;
  if (const std::optional<int> status = ParseArguments(args, &a, out, err)) return *status;

  MappedFile file;
  std::string error;
  if (!file.Open(a.file, &error)) {
    err << "zentrel-inspect: " << error << "\n";
    return 1;
  }
  const std::span<uint8_t> bytes = file.Bytes();

  // An update program: the image is the block's, parsed as the updater parses what it
  // loaded.
  const std::optional<EmbeddedBlock> block = FindEmbeddedBlock(bytes);
  const std::span<uint8_t> image = block ? bytes.subspan(block->imageOffset, block->imageSize) : bytes;
  const bool loaded = a.loaded || block.has_value();

  std::optional<ParsedImage> parsed;
  if (a.kind) {
    parsed = ParseImageAs(*a.kind, image, loaded, a.base);
  } else if (std::optional<ParsedImage> recognised = RecogniseImage(image)) {
    parsed = ParseImageAs(recognised->kind, image, loaded, a.base);
  } else if (!block) {
    err << "zentrel-inspect: no layout recognises " << a.file << " (give --layout)\n";
    return 1;
  }

  if (a.json) {
    nlohmann::ordered_json report;
    report["file"] = a.file;
    report["kind"] = block ? "update program" : "image";
    report["block"] = block ? BlockJson(*block) : nlohmann::ordered_json(nullptr);
    report["image"] = parsed ? InspectJson(parsed->record, parsed->runStatus, loaded) : nlohmann::ordered_json(nullptr);
    out << report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return 0;
  }
  out << "file: " << a.file << "\n";
  if (block) out << BlockReport(*block);
  if (parsed) {
    out << InspectReport(parsed->record, parsed->runStatus, loaded);
  } else {
    out << "image: no layout recognises it (give --layout)\n";
  }
  return 0;
}

}  // namespace zentrel::tools
