#include "flash/restore_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/chip_requests.h"
#include "flash/backup_match.h"
#include "flash/backup_metadata.h"
#include "flash/history_file.h"
#include "flash/history_json.h"
#include "flash/update_backup.h"
#include "flash/update_history.h"
#include "flash/write_failure.h"
#include "platform/device/driver_address.h"
#include "platform/files/atomic_file.h"
#include "platform/files/leftover_files.h"
#include "platform/files/kept_file.h"
#include "platform/files/system_root.h"
#include "platform/host/user.h"
#include "platform/host/utc_time.h"
#include "platform/text/error_text.h"
#include "platform/win32api/debug_output.h"
#include "platform/win32api/message_box.h"
#include "platform/modules/module_path.h"
#include "records/run_options.h"
#include "records/run_state.h"
#include "startup/unusable_file.h"

namespace zentrel {
namespace {

constexpr int32_t kExitWriteFailed = 5;
constexpr int32_t kExitNoChip = 6;
constexpr char kCaption[] = "Zentrel Restore";

bool BoxesAllowed() { return !RunOptions.silent && !RunOptions.remote; }

// Said in every mode: a box where boxes are shown, standard error otherwise.
void Say(const std::string& text, unsigned icon) {
  platform::OutputDebugStringA((text + "\n").c_str());
  if (BoxesAllowed()) {
    platform::MessageBoxA(nullptr, text.c_str(), kCaption, platform::MB_OK | platform::MB_TOPMOST | icon);
  } else {
    std::fprintf(stderr, "%s: %s\n", RunOptions.exeName, text.c_str());
  }
}

struct Candidate {
  std::string path;
  std::vector<uint8_t> bytes;
  std::string sha256;    // from the digest file
  bool hasMetadata = false;
  BackupMetadata metadata;
};

std::string BackupFolder() { return platform::SystemRoot() + "backups"; }

// The chip as the driver describes it, and its BIOS region as it holds it now (empty
// when it cannot be read): what a backup must be of.
struct ThisMachine {
  ChipDescription chip;
  std::vector<uint8_t> region;
};

std::vector<uint8_t> RegionNow(const ChipDescription& chip) {
  platform::DriverBuffer bytes(chip.regionSize);
  if (chip.regionSize == 0 || !bytes.Valid() || bytes.Bytes() == nullptr ||
      !ReadChip(chip.regionStart, chip.regionSize, bytes.Bytes())) {
    return {};
  }
  return std::vector<uint8_t>(bytes.Bytes(), bytes.Bytes() + chip.regionSize);
}

bool ReadMetadata(const std::string& path, BackupMetadata* metadata) {
  std::string text;
  if (platform::ReadWholeFile(path + ".json", &text, 1 << 16) != platform::ReadResult::Ok) return false;
  return ParseMetadata(text, metadata);
}

// The digest file's first word: 64 hexadecimal digits.
bool ReadDigest(const std::string& path, std::string* sha256) {
  std::string text;
  if (platform::ReadWholeFile(path + ".sha256", &text, 4096) != platform::ReadResult::Ok) return false;
  *sha256 = text.substr(0, text.find_first_of(" \t\r\n"));
  return sha256->size() == 64;
}

// Of this machine's chip and, where the chip still parses, of its model and layout.
bool Matches(const std::string& path, const ThisMachine& machine) {
  BackupMetadata metadata;
  if (!ReadMetadata(path, &metadata)) return false;
  ChipContents contents;
  const BackupFit fit = FitOf(metadata, machine.chip, machine.region, &contents);
  return fit == BackupFit::ThisMachine || fit == BackupFit::ChipOnly;
}

// The newest backup (names begin with the time) whose metadata names this machine; of
// one run's two, the whole chip's, which puts back everything.
std::string NewestMatching(const ThisMachine& machine) {
  std::vector<std::string> names = platform::RegularFileNames(BackupFolder());
  std::sort(names.begin(), names.end());
  constexpr std::string_view kChipSuffix = "-chip.bin";
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (name->size() < 4 || name->compare(name->size() - 4, 4, ".bin") != 0) continue;
    const std::string path = BackupFolder() + "/" + *name;
    const bool chipBackup = name->size() > kChipSuffix.size() &&
                            name->compare(name->size() - kChipSuffix.size(), kChipSuffix.size(), kChipSuffix) == 0;
    if (!chipBackup) {
      const std::string whole = path.substr(0, path.size() - 4) + std::string(kChipSuffix);
      if (Matches(whole, machine)) return whole;
    }
    if (Matches(path, machine)) return path;
  }
  return {};
}

// The id of this run's intent line, once one was appended; its outcome carries it.
std::string restoreRunId;

UpdateRecord RecordOf(const std::string& outcome, const Candidate& backup) {
  UpdateRecord record;
  record.runId = restoreRunId;
  record.time = platform::UtcNow().iso8601;
  record.run = RunOptions.checkOnly ? "check" : "restore";
  record.outcome = outcome;
  record.user = platform::UserName();
  record.program = platform::ModuleFileName();
  record.imageSource = backup.path;
  record.layout = backup.hasMetadata ? backup.metadata.layout : "";
  record.backup = backup.path;
  record.backupSha256 = backup.sha256;
  return record;
}

// Before the chip is written: the intent line, so that a run killed while it writes
// is still recorded (the next update finds the intent and records it interrupted).
// False, with the cause said, when the line was not kept: then nothing may be written.
bool AppendIntent(const Candidate& backup, const ThisMachine& machine) {
  restoreRunId = NewRunId();
  UpdateRecord intent = RecordOf("unfinished", backup);
  intent.entry = history_entry::kIntent;
  // The next run compares the BIOS region with it: a region backup is what a finished
  // restore leaves there.
  if (!machine.region.empty()) intent.romSha256 = Sha256Hex(machine.region.data(), machine.region.size());
  if (backup.bytes.size() == machine.chip.regionSize) intent.writeSha256 = backup.sha256;
  intent.resultCode = 0;
  intent.exitStatus = 0;
  const std::string path = HistoryPath();
  RotateHistoryIfFull(path);
  int error = 0;
  if (platform::AppendLine(path, FormatHistoryLine(intent), &error)) return true;
  restoreRunId.clear();
  ExitCode = kExitUnusableFile;
  Say("Could not record the restore in the history " + path + ": " + platform::ErrorText(error) +
          ". Nothing was written.",
      platform::MB_ICONHAND);
  return false;
}

void AppendHistory(const std::string& outcome, const Candidate& backup, const PartAfterFailure& damage) {
  UpdateRecord record = RecordOf(outcome, backup);
  if (damage.state == PartAfterFailure::State::Damaged) record.romDiffers = RangeRecord{damage.first, damage.last};
  record.resultCode = ExitCode;
  record.exitStatus = ExitStatusOf(ExitCode);
  int error = 0;
  if (!platform::AppendLine(HistoryPath(), FormatHistoryLine(record), &error)) {
    std::fprintf(stderr, "%s: cannot append to the update history %s: %s\n", RunOptions.exeName,
                 HistoryPath().c_str(), std::strerror(error));
  }
}

// Chooses, reads and checks the backup; false (ExitCode and the words said) when it
// may not be written.
bool TakeBackup(const ThisMachine& machine, Candidate* backup) {
  const ChipDescription& chip = machine.chip;
  backup->path = RunOptions.restoreFile.empty() ? NewestMatching(machine) : RunOptions.restoreFile;
  if (backup->path.empty()) {
    ExitCode = kExitUnusableFile;
    Say("No backup in " + BackupFolder() + " is of this machine (its chip, and the model it holds): name one with " +
            "--restore FILE.",
        platform::MB_ICONHAND);
    return false;
  }
  const uint32_t largest = chip.partSize > chip.regionSize ? chip.partSize : chip.regionSize;
  if (platform::ReadWholeFile(backup->path, &backup->bytes, size_t{largest} + 1) != platform::ReadResult::Ok) {
    ExitCode = kExitUnusableFile;
    Say("The backup " + backup->path + " cannot be read (or is larger than the chip): nothing was written.",
        platform::MB_ICONHAND);
    return false;
  }
  const size_t size = backup->bytes.size();
  if (size != chip.regionSize && size != chip.partSize) {
    ExitCode = kExitImageRefused;
    Say("The backup " + backup->path + " holds " + std::to_string(size) + " bytes; this chip's BIOS region holds " +
            std::to_string(chip.regionSize) + " and the chip " + std::to_string(chip.partSize) +
            ": nothing was written.",
        platform::MB_ICONHAND);
    return false;
  }
  if (!ReadDigest(backup->path, &backup->sha256) ||
      backup->sha256 != Sha256Hex(backup->bytes.data(), backup->bytes.size())) {
    ExitCode = kExitImageRefused;
    Say("The backup " + backup->path + " does not match its digest " + backup->path +
            ".sha256 (or has none): nothing was written.",
        platform::MB_ICONHAND);
    return false;
  }
  backup->hasMetadata = ReadMetadata(backup->path, &backup->metadata);
  ChipContents contents;
  const BackupFit fit = backup->hasMetadata ? FitOf(backup->metadata, chip, machine.region, &contents)
                                            : BackupFit::AnotherChip;
  if (fit == BackupFit::ChipOnly) {
    std::fprintf(stderr,
                 "%s: what the chip holds now does not parse as a BIOS of the backup's layout (%s), so this "
                 "machine's model ID could not be checked: the backup %s was taken as of this machine by its chip "
                 "alone\n",
                 RunOptions.exeName, backup->metadata.layout.c_str(), backup->path.c_str());
  }
  if (fit == BackupFit::AnotherChip || fit == BackupFit::AnotherMachine) {
    const BackupMetadata& m = backup->metadata;
    const std::string what =
        !backup->hasMetadata ? "has no metadata that names this machine's chip"
        : fit == BackupFit::AnotherChip
            ? "was made of another machine or chip (" + m.chip + ", " + std::to_string(m.chipSize) + " bytes)"
            : "was made of another machine (model ID " + m.modelId + ", " + m.layout +
                  "; this machine's chip holds model ID " + contents.modelId + " read as " + m.layout + ")";
    if (!RunOptions.restoreAnyway) {
      ExitCode = kExitImageRefused;
      Say("The backup " + backup->path + " " + what + ": nothing was written (--restore-anyway writes it).",
          platform::MB_ICONHAND);
      return false;
    }
    std::fprintf(stderr, "%s: warning: the backup %s %s; writing it anyway (--restore-anyway)\n", RunOptions.exeName,
                 backup->path.c_str(), what.c_str());
  }
  return true;
}

std::string Target(const ChipDescription& chip, size_t size) {
  const std::string name = chip.name.empty() ? std::string("the BIOS chip") : "the chip " + chip.name;
  if (size == chip.partSize) return name + ", whole";
  char where[64];
  std::snprintf(where, sizeof where, ", its BIOS region at 0x%X", chip.regionStart);
  return name + where;
}

}  // namespace

void RunRestore() {
  restoreRunId.clear();
  ChipDescription chip;
  if (!DescribeChip(&chip)) {
    ExitCode = kExitNoChip;
    Say("The BIOS chip cannot be reached through the driver: nothing was restored.", platform::MB_ICONHAND);
    return;
  }
  const ThisMachine machine{chip, RegionNow(chip)};
  Candidate backup;
  if (!TakeBackup(machine, &backup)) {
    AppendHistory("refused", backup, {});
    return;
  }
  const std::string what = backup.path + " (" + std::to_string(backup.bytes.size()) + " bytes, SHA-256 " +
                           backup.sha256 + ") to " + Target(chip, backup.bytes.size());
  if (RunOptions.checkOnly) {
    ExitCode = 0;
    std::printf("Would restore %s, and read it back.\n", what.c_str());
    AppendHistory("checked", backup, {});
    return;
  }
  if (!RunOptions.silent) {
    const int answer = platform::MessageBoxA(nullptr, ("Write the backup " + what + "?").c_str(), kCaption,
                                             platform::MB_OKCANCEL | platform::MB_ICONQUESTION | platform::MB_TOPMOST);
    if (answer != platform::IDOK) {
      ExitCode = 0;
      AppendHistory("declined", backup, {});
      return;
    }
  }
  platform::DriverBuffer bytes(backup.bytes.size());
  if (!bytes.Valid() || bytes.Bytes() == nullptr) {
    ExitCode = kExitWriteFailed;
    Say("No memory for the backup: nothing was written.", platform::MB_ICONHAND);
    AppendHistory("failed", backup, {});
    return;
  }
  std::memcpy(bytes.Bytes(), backup.bytes.data(), backup.bytes.size());
  if (!AppendIntent(backup, machine)) return;
  PartAfterFailure damage;
  switch (RestoreChip(bytes.Bytes(), static_cast<uint32_t>(backup.bytes.size()), &damage)) {
    case RestoreResult::Restored:
      ExitCode = 0;
      Say("The backup " + backup.path + " was restored and verified.", platform::MB_ICONINFORMATION);
      AppendHistory("restored", backup, {});
      return;
    case RestoreResult::Damaged:
      ExitCode = kExitWriteFailed;
      Say(DamagedText(backup.path), platform::MB_ICONHAND);
      AppendHistory("damaged", backup, damage);
      return;
    case RestoreResult::Refused:
    case RestoreResult::Unchanged:
      break;
  }
  ExitCode = kExitWriteFailed;
  Say("The backup " + backup.path + " could not be written: the chip holds what it held.", platform::MB_ICONHAND);
  AppendHistory("failed", backup, {});
}

}  // namespace zentrel
