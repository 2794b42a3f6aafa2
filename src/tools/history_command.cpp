#include "tools/history_command.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "flash/history_file.h"
#include "flash/history_json.h"
#include "flash/update_history.h"
#include "platform/files/system_root.h"
#include "tools/tool_arguments.h"

namespace zentrel::tools {
namespace {

constexpr char kUsage[] =
    "Usage: zentrel-history [--json] [--last] [--file FILE]\n"
    "Prints the updater's history, history.jsonl in the system root (or FILE) after\n"
    "the files it was rotated to (FILE.1, FILE.2, ...), as a table of every run;\n"
    "--last prints the newest run in full, --json prints JSON.\n";

// The longest result, 0xFFFFFFFF, takes 10 characters and a terminator, so 16 are enough.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string Or(const std::string& text, const char* fallback) { return text.empty() ? fallback : text; }

// "/var/a.rom" gives "a.rom"; a path without a slash comes back whole, and one that ends in a
// slash gives an empty text.
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The offset is shown only for the result "failed"; other results are printed as recorded, and an
// empty one as "-".
std::string WriteCheck(const WriteCheckRecord& check) {
  return check.result == "failed" ? "failed at " + Hex(check.offset) : Or(check.result, "-");
}

// A run without an after identity shows the version before it alone; otherwise the cell reads like
// "V1 -> V2", with "?" for a version that is empty.
std::string Versions(const UpdateRecord& r) {
  const std::string before = Or(r.before.version, "?");
  return r.after ? before + " -> " + Or(r.after->version, "?") : before;
}

std::string Identity(const RomIdentity& identity) {
  return "model " + Or(identity.modelId, "?") + ", version " + Or(identity.version, "?") + ", date " +
         Or(identity.date, "?") + ", checksum " + Hex(identity.checksum);
}

// The value is a plain function pointer, so a lambda used for it must not capture anything.
struct Column {
  const char* heading;
  std::string (*value)(const UpdateRecord&);
};

// HistoryTable takes both headings and cells from this array: its order is the order on screen,
// and a new column needs only an entry here.
const Column kColumns[] = {
    {"TIME", [](const UpdateRecord& r) { return Or(r.time, "?"); }},
    {"RUN", [](const UpdateRecord& r) { return Or(r.run, "?"); }},
    {"OUTCOME", [](const UpdateRecord& r) { return Or(r.outcome, "?"); }},
    {"STATUS", [](const UpdateRecord& r) { return std::to_string(r.exitStatus); }},
    {"VERSION", Versions},
    {"VERIFY AFTER WRITE", [](const UpdateRecord& r) { return WriteCheck(r.verifyAfterWrite); }},
    {"RESTART", [](const UpdateRecord& r) { return std::string(r.restart ? "yes" : "no"); }},
    {"BACKUP", [](const UpdateRecord& r) { return r.backup.empty() ? std::string("-") : BaseName(r.backup); }},
};

void ReportProblem(const std::string& path, const HistoryLineProblem& problem, std::ostream& err) {
  if (problem.torn) {
    err << "zentrel-history: " << path << ": the last line";
    if (problem.line != 0) err << " (" << problem.line << ")";
    err << " is incomplete, a run ended while writing it; it is left out\n";
  } else if (problem.line != 0) {
    err << "zentrel-history: " << path << ": line " << problem.line << " is not a history record; it is left out\n";
  } else {
    err << "zentrel-history: " << path << ": a line near the end is not a history record; it is left out\n";
  }
}

// Every record of the history and the files it was rotated to, oldest first, handed
// on one at a time. False (said on err) when there is none to read.
bool ForEachRecord(const std::string& path, const RecordSink& onRecord, bool reportProblems, std::ostream& err) {
  bool any = false;
  for (const std::string& file : HistoryFiles(path)) {
    const ProblemSink onProblem = [&](const HistoryLineProblem& problem) {
      if (reportProblems) ReportProblem(file, problem, err);
    };
    switch (ReadHistoryFile(file, onRecord, onProblem)) {
      case HistoryRead::Ok: any = true; break;
      case HistoryRead::Missing: break;
      case HistoryRead::Failed:
        err << "zentrel-history: cannot read " << file << " (not a readable regular file)\n";
        return false;
    }
  }
  if (!any) err << "zentrel-history: no history at " << path << " (no run has reached the flash sequence)\n";
  return any;
}

// The newest record: from the end of the newest file that holds one.
int PrintNewest(const std::string& path, bool json, std::ostream& out, std::ostream& err) {
  const std::vector<std::string> files = HistoryFiles(path);
  bool any = false;
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    UpdateRecord newest;
    bool found = false;
    const ProblemSink onProblem = [&](const HistoryLineProblem& problem) { ReportProblem(*file, problem, err); };
    switch (ReadNewestRecord(*file, &newest, &found, onProblem)) {
      case HistoryRead::Ok: any = true; break;
      case HistoryRead::Missing: continue;
      case HistoryRead::Failed:
        err << "zentrel-history: cannot read " << *file << " (not a readable regular file)\n";
        return 1;
    }
    if (found) {
      out << (json ? FormatRecordJson(newest) + "\n" : HistoryDetails(newest));
      return 0;
    }
  }
  if (!any) {
    err << "zentrel-history: no history at " << path << " (no run has reached the flash sequence)\n";
  } else {
    err << "zentrel-history: " << path << " holds no record\n";
  }
  return 1;
}

// The table in two passes over the files, the first for the columns' widths, so that
// no more than one record is held at a time.
int PrintTable(const std::string& path, std::ostream& out, std::ostream& err) {
  std::vector<size_t> widths;
  for (const Column& column : kColumns) widths.push_back(std::string(column.heading).size());
  const bool read = ForEachRecord(path, [&](UpdateRecord&& record) {
    for (size_t c = 0; c < std::size(kColumns); ++c) widths[c] = std::max(widths[c], kColumns[c].value(record).size());
  }, true, err);
  if (!read) return 1;
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (size_t c = 0; c < cells.size(); ++c) {
      text += cells[c];
      if (c + 1 < cells.size()) text += std::string(widths[c] > cells[c].size() ? widths[c] - cells[c].size() + 2 : 2, ' ');
    }
    out << text << "\n";
  };
  std::vector<std::string> headings;
  for (const Column& column : kColumns) headings.emplace_back(column.heading);
  line(headings);
  ForEachRecord(path, [&](UpdateRecord&& record) {
    std::vector<std::string> row;
    for (const Column& column : kColumns) row.push_back(column.value(record));
    line(row);
  }, false, err);
  return 0;
}

// The array of FormatHistoryJson, one element at a time.
int PrintJson(const std::string& path, std::ostream& out, std::ostream& err) {
  size_t count = 0;
  std::string pending;
  const bool read = ForEachRecord(path, [&](UpdateRecord&& record) {
    out << (count++ == 0 ? "[\n" : ",\n");
    const std::string element = FormatRecordJson(record);
    size_t start = 0;
    while (start < element.size()) {
      const size_t end = element.find('\n', start);
      out << "  " << element.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (end == std::string::npos) break;
      out << "\n";
      start = end + 1;
    }
  }, true, err);
  if (!read) return 1;
  out << (count == 0 ? "[]\n" : "\n]\n");
  return 0;
}

}  // namespace

// Works in two passes, because a column is as wide as its longest cell and no line can be laid out
// before every record has been turned into cells.
std::string HistoryTable(const std::vector<UpdateRecord>& records) {
  std::vector<std::vector<std::string>> rows;
  std::vector<size_t> widths;
  // Starting from the headings keeps them aligned when all cells are shorter, and lets an empty
  // history still print its heading line.
  for (const Column& column : kColumns) widths.push_back(std::string(column.heading).size());
  for (const UpdateRecord& record : records) {
    std::vector<std::string> row;
    for (size_t c = 0; c < std::size(kColumns); ++c) {
      row.push_back(kColumns[c].value(record));
      widths[c] = std::max(widths[c], row.back().size());
    }
    rows.push_back(std::move(row));
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (size_t c = 0; c < cells.size(); ++c) {
      text += cells[c];
      // Pads to the column width plus two spaces: a 3-character cell in a column of 8 gets 7. The
      // subtraction cannot wrap, since the width is at least that of each cell in the column. The
      // last column gets no padding, so no line ends in blanks.
      if (c + 1 < cells.size()) text += std::string(widths[c] - cells[c].size() + 2, ' ');
    }
    return text + "\n";
  };
  std::vector<std::string> headings;
  for (const Column& column : kColumns) headings.emplace_back(column.heading);
  std::string table = line(headings);
  for (const auto& row : rows) table += line(row);
  return table;
}

std::string HistoryDetails(const UpdateRecord& r) {
  std::string text;
  auto field = [&](const char* name, const std::string& value) { text += std::string(name) + ": " + value + "\n"; };
  if (!r.runId.empty()) field("run id", r.runId);
  field("time", Or(r.time, "?"));
  field("run", Or(r.run, "?"));
  field("outcome", Or(r.outcome, "?"));
  if (!r.romFound.empty()) {
    field("ROM found", r.romFound + " (" + Or(r.romFoundSha256, "not read") + ")");
    field("recorded", Or(r.recordedTime, "?"));
  }
  field("user", Or(r.user, "?"));
  field("program", Or(r.program, "?"));
  field("image source", Or(r.imageSource, "?"));
  field("layout", Or(r.layout, "?"));
  field("before", Identity(r.before));
  field("after", r.after ? Identity(*r.after) : "not merged");
  if (r.keptAreas.empty()) field("kept areas", "none");
  for (const KeptAreaRecord& area : r.keptAreas) {
    field("kept area", Or(area.name, "?") + " at " + Hex(area.offset) + ", " + std::to_string(area.length) + " bytes");
  }
  for (const NotKeptRecord& area : r.notKept) field("not kept", Or(area.name, "?") + ": " + Or(area.reason, "?"));
  field("boot block", Or(r.bootBlock, "?"));
  std::string checks;
  for (const std::string& check : r.verification) checks += (checks.empty() ? "" : ", ") + check;
  field("verification", Or(checks, "none"));
  field("backup", Or(r.backup, "none"));
  if (!r.backupSha256.empty()) field("backup sha256", r.backupSha256);
  if (!r.romSha256.empty()) field("ROM sha256", r.romSha256);
  if (!r.writeSha256.empty()) field("write sha256", r.writeSha256);
  field("verify after write", WriteCheck(r.verifyAfterWrite));
  field("result code", std::to_string(r.resultCode));
  field("exit status", std::to_string(r.exitStatus));
  field("restart", r.restart ? "asked" : "no");
  field("shutdown", r.shutdown ? "asked" : "no");
  return text;
}

int RunHistory(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = false;
  bool last = false;
  std::string path;
  static const ToolOption kOptions[] = {{"help", false, 'h'}, {"json"}, {"last"}, {"file", true}};
  std::optional<int> status;
  ForEachToolArgument(args, kOptions, [&](const ToolArgument& argument) {
    if (argument.kind != ArgumentKind::Option) {
      err << "zentrel-history: unknown argument '" << argument.text << "'\n" << kUsage;
      status = 2;
    } else if (argument.name == "help") {
      out << kUsage;
      status = 0;
    } else if (argument.name == "json") {
      json = true;
    } else if (argument.name == "last") {
      last = true;
    } else {
      path = argument.value;
    }
    return !status;
  });
  if (status) return *status;
  // An installed program's history is the machine's, whoever reads it.
  if (path.empty()) path = platform::SharedStateFolder().empty() ? HistoryPath() : platform::SharedStateFolder() + "history.jsonl";

  if (last) return PrintNewest(path, json, out, err);
  return json ? PrintJson(path, out, err) : PrintTable(path, out, err);
}

}  // namespace zentrel::tools
