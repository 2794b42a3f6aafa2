#include "flash/unfinished_run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "flash/history_file.h"
#include "flash/history_json.h"
#include "flash/update_backup.h"
#include "flash/update_history.h"
#include "image/rom_digest.h"
#include "platform/files/atomic_file.h"
#include "platform/files/kept_file.h"
#include "platform/files/leftover_files.h"
#include "platform/files/path_parts.h"
#include "platform/files/system_root.h"
#include "platform/host/process_identity.h"
#include "platform/host/utc_time.h"
#include "platform/text/error_text.h"
#include "records/bios_image.h"
#include "records/run_state.h"

namespace zentrel {
namespace {

constexpr char kBackupSuffix[] = ".bin";
constexpr char kDigestSuffix[] = ".sha256";
constexpr char kUnverifiedSuffix[] = ".unverified";
constexpr char kMetadataSuffix[] = ".json";

void Say(const std::string& text) { std::fprintf(stderr, "%s: %s\n", RunOptions.exeName, text.c_str()); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void RemoveTemporaries(const std::string& folder) {
  for (const platform::TemporaryFile& file : platform::TemporaryFiles(folder)) {
    if (platform::ProcessAlive(file.writer)) continue;  // still being written
    const std::string& path = file.path;
    int error = 0;
    if (platform::RemoveFile(path, &error)) {
      Say("removed " + path + ", left unfinished by an interrupted run");
    } else {
      Say("cannot remove " + path + ", left unfinished by an interrupted run: " + platform::ErrorText(error));
    }
  }
}

// The newest history record when it is an intent: the only run whose backup may lack
// its digest with a word of what it should be.
bool OpenIntent(UpdateRecord* intent) {
  bool found = false;
  const HistoryRead read = ReadNewestRecord(HistoryPath(), intent, &found, [](const HistoryLineProblem&) {});
  return read == HistoryRead::Ok && found && intent->entry == history_entry::kIntent;
}

// Gives a backup without a digest file the digest its run's intent named, when its
// bytes have it; otherwise it is renamed as unverified.
void SettleBackup(const std::string& folder, const std::string& name, const UpdateRecord* intent) {
  const std::string path = folder + "/" + name;
  std::vector<uint8_t> bytes;
  const bool read = platform::ReadWholeFile(path, &bytes) == platform::ReadResult::Ok;
  const std::string digest = read ? Sha256Hex(bytes.data(), bytes.size()) : std::string();
  const bool vouched = intent && platform::BaseNameOf(intent->backup) == name && !intent->backupSha256.empty() &&
                       digest == intent->backupSha256;
  int error = 0;
  if (vouched) {
    if (platform::CreateWholeFile(path + kDigestSuffix, digest + "  " + name + "\n", &error)) {
      Say("the backup " + path + " of an interrupted run was complete; its digest file is written now");
      return;
    }
    Say("cannot write the digest file of the backup " + path + ": " + platform::ErrorText(error));
    return;
  }
  if (platform::RenameWithoutReplacing(path, path + kUnverifiedSuffix, &error)) {
    // Its metadata goes with it, and leaves the name free for the next backup.
    int metadataError = 0;
    platform::RenameWithoutReplacing(path + kMetadataSuffix, path + kUnverifiedSuffix + kMetadataSuffix,
                                     &metadataError);
    Say("the backup " + path + " has no digest that vouches for it; it is kept as " + path + kUnverifiedSuffix);
  } else {
    Say("the backup " + path + " has no digest that vouches for it and cannot be renamed: " +
        platform::ErrorText(error));
  }
}

const char* RomFound(const std::string& now, const UpdateRecord& intent) {
  if (!now.empty() && now == intent.romSha256) return "old";
  if (!now.empty() && now == intent.writeSha256) return "new";
  return "neither";
}

const char* RomFoundWords(const std::string& found) {
  if (found == "old") return "the BIOS it had before";
  if (found == "new") return "the new BIOS";
  return "neither the BIOS it had before nor the new one";
}

}  // namespace

void TidyLeftovers() {
  const std::string root = platform::SystemRoot();
  const std::string backups = root + "backups";
  RemoveTemporaries(root.substr(0, root.size() - 1));
  // What a link names is not the program's to tidy (the backup refuses it too).
  if (platform::IsSymbolicLink(backups)) return;
  RemoveTemporaries(backups);

  std::vector<std::string> names = platform::RegularFileNames(backups);
  std::vector<std::string> unsettled;
  for (const std::string& name : names) {
    if (!EndsWith(name, kBackupSuffix)) continue;
    bool hasDigest = false;
    for (const std::string& other : names) hasDigest = hasDigest || other == name + kDigestSuffix;
    if (!hasDigest) unsettled.push_back(name);
  }
  if (unsettled.empty()) return;
  UpdateRecord intent;
  const bool open = OpenIntent(&intent);
  for (const std::string& name : unsettled) SettleBackup(backups, name, open ? &intent : nullptr);
}

void RecordInterruptedRun() {
  if (RomInfo.data == nullptr) return;  // what the ROM holds cannot be said
  UpdateRecord record;
  if (!OpenIntent(&record)) return;
  const std::string now = DigestHex(DigestOfRom());
  record.entry = history_entry::kOutcome;
  record.outcome = "interrupted";
  record.romFound = RomFound(now, record);
  record.romFoundSha256 = now;
  record.recordedTime = platform::UtcNow().iso8601;
  // The run never ended: it has no status.
  record.resultCode = -1;
  record.exitStatus = -1;
  int error = 0;
  const std::string path = HistoryPath();
  if (!platform::AppendLine(path, FormatHistoryLine(record), &error)) {
    Say("the run " + record.runId + " of " + record.time + " was interrupted while updating; it cannot be recorded in " +
        path + ": " + platform::ErrorText(error));
    return;
  }
  Say("the run " + record.runId + " of " + record.time + " was interrupted while updating; the ROM holds " +
      RomFoundWords(record.romFound) + " (recorded in " + path + ")");
}

}  // namespace zentrel
