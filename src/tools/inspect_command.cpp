#include "tools/inspect_command.h"

#include <optional>

#include "records/run_state.h"
#include "platform/text/number_text.h"
#include "tools/image_recognition.h"
#include "tools/inspect_report.h"
#include "tools/tool_arguments.h"
#include "tools/whole_file.h"

namespace zentrel::tools {
namespace {

const char kUsage[] =
    "Usage: zentrel-inspect [--layout corvane|award|phoenix] [--base 0xADDR] [--loaded] [--json] FILE\n"
    "Parses a ROM image, or the image block of an update program, and prints what the\n"
    "updater's parser finds. Without --layout the layout is recognised from the image's\n"
    "own tags. An update program shows its block: where it starts, the option string\n"
    "position by position, its seal, then its image parsed as the updater loads it.\n";

// Returns the exit status so that a caller can report and leave in one statement.
int Usage(std::ostream& err, const std::string& message) {
  err << "zentrel-inspect: " << message << "\n" << kUsage;
  return 2;
}

// An empty kind asks for recognition, an empty base for the default mapping, and an empty file
// means that none has been given yet.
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
  static const ToolOption kOptions[] = {
      {"help", false, 'h'}, {"loaded"}, {"json"}, {"layout", true}, {"base", true}};
  std::optional<int> status;
  ForEachToolArgument(args, kOptions, [&](const ToolArgument& argument) {
    const std::string& value = argument.value;
    if (argument.kind == ArgumentKind::MissingValue) {
      status = Usage(err, "missing value after " + argument.text);
    } else if (argument.kind == ArgumentKind::Unknown ||
               (argument.kind == ArgumentKind::Positional && !parsed->file.empty())) {
      status = Usage(err, "unexpected argument: " + argument.text);
    } else if (argument.kind == ArgumentKind::Positional) {
      parsed->file = argument.text;
    } else if (argument.name == "help") {
      out << kUsage;
      status = 0;
    } else if (argument.name == "loaded") {
      parsed->loaded = true;
    } else if (argument.name == "json") {
      parsed->json = true;
    } else if (argument.name == "base") {
      const auto number = platform::ParseNumberText(value);
      if (!number) {
        status = Usage(err, "not an address: " + value);
      } else {
        parsed->base = static_cast<uint32_t>(*number);
      }
    } else if (const auto kind = LayoutNamed(value)) {
      parsed->kind = kind;
    } else {
      status = Usage(err, "unknown layout: " + value);
    }
    return !status;
  });
  if (status) return status;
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
