#include "platform/device/service_database.h"

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/text/ascii_case.h"
#include "platform/files/atomic_file.h"
#include "platform/device/device_table.h"
#include "platform/device/service_records_store.h"
#include "platform/files/refused_file.h"
#include "platform/files/system_root.h"

namespace zentrel::platform {
namespace {

// A service database is a few hundred bytes; anything far larger is not ours.
constexpr size_t kMaxDatabaseBytes = 1 << 20;

uint32_t ErrorFromErrno(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

template <typename Number>
void ParseNumber(std::string_view text, Number* out) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc() && end == text.data() + text.size()) *out = value;
}

}  // namespace

bool SameServiceName(const std::string& a, const std::string& b) { return EqualsIgnoringCase(a, b); }

std::string FormatServiceRecords(const std::vector<ServiceRecord>& records) {
  std::string text;
  for (const ServiceRecord& r : records) {
    text += "[" + r.name + "]\n";
    text += "DisplayName=" + r.displayName + "\n";
    text += "Type=" + std::to_string(r.type) + "\n";
    text += "Start=" + std::to_string(r.startType) + "\n";
    text += "ErrorControl=" + std::to_string(r.errorControl) + "\n";
    text += "ImagePath=" + r.binaryPath + "\n";
    text += "State=" + std::to_string(r.state) + "\n";
    text += "ProcessId=" + std::to_string(r.processId) + "\n";
    text += "DeletePending=" + std::string(r.markedForDelete ? "1" : "0") + "\n";
  }
  return text;
}

std::vector<ServiceRecord> ParseServiceRecords(const std::string& text) {
  std::vector<ServiceRecord> records;
  size_t position = 0;
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + position, end - position);
    position = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 3 && line.front() == '[' && line.back() == ']') {
      ServiceRecord record;
      record.name = std::string(line.substr(1, line.size() - 2));
      records.push_back(std::move(record));
      continue;
    }
    const size_t equals = line.find('=');
    if (records.empty() || equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    ServiceRecord& r = records.back();
    if (key == "DisplayName") r.displayName = std::string(value);
    else if (key == "Type") ParseNumber(value, &r.type);
    else if (key == "Start") ParseNumber(value, &r.startType);
    else if (key == "ErrorControl") ParseNumber(value, &r.errorControl);
    else if (key == "ImagePath") r.binaryPath = std::string(value);
    else if (key == "State") ParseNumber(value, &r.state);
    else if (key == "ProcessId") ParseNumber(value, &r.processId);
    else if (key == "DeletePending") r.markedForDelete = value == "1";
  }
  // A duplicate name (a hand-edited file) would make lookups ambiguous: the first wins.
  std::vector<ServiceRecord> unique;
  for (ServiceRecord& r : records) {
    bool seen = false;
    for (const ServiceRecord& kept : unique) seen = seen || SameServiceName(kept.name, r.name);
    if (!seen) unique.push_back(std::move(r));
  }
  return unique;
}

bool UpdateServiceDatabase(const std::string& root,
                           const std::function<bool(std::vector<ServiceRecord>&)>& change,
                           uint32_t* error) {
  uint32_t ignored = 0;
  if (!error) error = &ignored;
  // The root is made where it is missing, not looked for before every call: the lock
  // file's open finds it, and its lock file stays open for the run.
  std::optional<ServiceStoreLock> lock(std::in_place, root);
  if (!lock->Held() && (lock->Error() == ENOENT || lock->Error() == ENOTDIR)) {
    lock.reset();
    if (!CreateFolders(root)) {
      *error = ErrorFromErrno(errno);
      return false;
    }
    lock.emplace(root);
  }
  if (!lock->Held()) {
    *error = ErrorFromErrno(lock->Error());
    return false;
  }
  std::string text;
  errno = 0;
  bool ok = lock->Read(&text, kMaxDatabaseBytes) != ReadResult::Failed;
  if (!ok && errno == EFBIG) NoteOversizedFile(root + "services.ini", kMaxDatabaseBytes);
  if (!ok) *error = ErrorFromErrno(errno);
  if (ok) {
    std::vector<ServiceRecord> records = ParseServiceRecords(text);
    if (change(records)) {
      errno = 0;
      // A record outlives a crashed run, for the next run to find; a restart unloads
      // every driver, so no power cut can leave one that matters.
      ok = lock->Write(FormatServiceRecords(records));
      if (!ok) *error = ErrorFromErrno(errno);
    }
  }
  return ok;
}

}  // namespace zentrel::platform
