#include "flash/update_backup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "firmware/chip_requests.h"
#include "flash/backup_metadata.h"
#include "platform/device/driver_address.h"
#include "records/run_state.h"
#include "startup/unusable_file.h"
#include "flash/quiet_rules.h"
#include "image/rom_digest.h"
#include "platform/files/created_file.h"
#include "platform/files/kept_file.h"
#include "platform/files/system_root.h"
#include "platform/host/utc_time.h"
#include "platform/text/error_text.h"
#include "platform/text/hex_text.h"
#include "platform/trust/sha256.h"
#include "platform/win32api/debug_output.h"
#include "platform/win32api/message_box.h"
#include "records/bios_image.h"
#include "records/end_reason.h"
#include "records/run_state.h"
#include "startup/unusable_file.h"

namespace zentrel {
namespace {

constexpr int kMaxNameAttempts = 100;

// Each byte outside the set becomes '_', a path separator too, so "V1/2 A" gives "V1_2_A" and the
// name stays inside the folder. Empty text ends as "unknown".
std::string FileNamePart(const std::string& text) {
  std::string part;
  for (const char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    part += plain ? c : '_';
  }
  // A name of dots alone would read as a folder.
  if (part.find_first_not_of('.') == std::string::npos) part = "unknown";
  return part;
}

std::string FieldText(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// "name.bin" becomes "name-2.bin" for the second attempt.
std::string WithAttempt(const std::string& name, int attempt) {
  if (attempt == 1) return name;
  // Searched from the end, since the model ID or version may itself contain ".bin".
  const size_t dot = name.rfind(".bin");
  return name.substr(0, dot) + "-" + std::to_string(attempt) + ".bin";
}

}  // namespace

std::string Sha256Hex(const uint8_t* bytes, size_t length) { return DigestHex(platform::Sha256(bytes, length)); }

std::string DigestHex(const platform::Sha256Digest& digest) { return platform::HexText(digest); }

std::string BackupFileName(const std::string& compactTime, const std::string& modelId, const std::string& version) {
  return FileNamePart(compactTime) + "-" + FileNamePart(modelId) + "-" + FileNamePart(version) + ".bin";
}

namespace {

// Runs between a backup's bytes and metadata on the disk and its digest file.
using BeforeDigest = std::function<bool(const std::string& path, int* error)>;

// One backup: its bytes, its metadata and its digest, under the first free name made
// from name. The digest's creation flushes the folder, and with it the other two names.
bool WriteBackupFiles(const std::string& folder, const std::string& name, std::string_view bytes,
                      const BackupMetadata& metadata, const BeforeDigest& beforeDigest, std::string* path,
                      int* error) {
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string fileName = WithAttempt(name, attempt);
    *path = folder + "/" + fileName;
    if (!platform::CreateWholeFile(*path, bytes, error, platform::FolderFlush::ByTheNextFile)) {
      if (*error == EEXIST) continue;
      return false;
    }
    // What the backup is of, for the one who restores it.
    if (!platform::CreateWholeFile(*path + ".json", MetadataJson(metadata), error,
                                   platform::FolderFlush::ByTheNextFile)) {
      platform::DeleteFileA(*path);
      return false;
    }
    const std::string digestLine = metadata.sha256 + "  " + fileName + "\n";
    if ((beforeDigest && !beforeDigest(*path, error)) || !platform::CreateWholeFile(*path + ".sha256", digestLine, error)) {
      // A backup without its digest cannot be trusted later: take it back.
      platform::DeleteFileA(*path + ".json");
      platform::DeleteFileA(*path);
      return false;
    }
    return true;
  }
  return false;
}

void DeleteBackupFiles(const std::string& path) {
  for (const char* suffix : {".sha256", ".json", ""}) platform::DeleteFileA(path + suffix);
}

// A chip larger than the BIOS region: every byte of it, for a write may change bytes
// outside the region too. Read into one buffer of the chip's size, freed at the end.
bool WriteChipBackup(const std::string& folder, const std::string& name, const ChipDescription& chip,
                     BackupMetadata metadata, UpdateBackup* backup) {
  platform::DriverBuffer bytes(chip.partSize);
  if (!bytes.Valid() || bytes.Bytes() == nullptr) {
    backup->error = ENOMEM;
    return false;
  }
  if (!ReadChip(0, chip.partSize, bytes.Bytes())) {
    backup->error = EIO;
    return false;
  }
  metadata.whole = true;
  metadata.size = chip.partSize;
  metadata.sha256 = Sha256Hex(bytes.Bytes(), chip.partSize);
  const std::string_view view(reinterpret_cast<const char*>(bytes.Bytes()), chip.partSize);
  if (!WriteBackupFiles(folder, name.substr(0, name.size() - 4) + "-chip.bin", view, metadata, {},
                        &backup->chipPath, &backup->error)) {
    return false;
  }
  backup->chipSha256 = metadata.sha256;
  return true;
}

}  // namespace

bool WriteUpdateBackup(UpdateBackup* backup, const BeforeBackupDigest& beforeDigest) {
  *backup = UpdateBackup{};
  const std::string folder = platform::SystemRoot() + "backups";
  const platform::UtcTime now = platform::UtcNow();
  const std::string name = BackupFileName(now.compact,
                                          FieldText(RomInfo.modelId, sizeof RomInfo.modelId),
                                          FieldText(RomInfo.version, sizeof RomInfo.version));
  backup->path = folder + "/" + name;
  if (RomInfo.data == nullptr || RomInfo.size == 0) {
    backup->error = ENODATA;  // no ROM was read: there is nothing to keep
    return false;
  }
  // A link here would put the machine's only copy of its BIOS wherever it points.
  if (platform::IsSymbolicLink(folder)) {
    backup->error = ELOOP;
    return false;
  }
  errno = 0;
  if (!platform::CreateFolders(folder)) {
    // Something that is not a folder holds the name.
    backup->error = errno == 0 || errno == EEXIST ? ENOTDIR : errno;
    return false;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(RomInfo.data), RomInfo.size);
  backup->sha256 = DigestHex(DigestOfRom());
  // The driver tells the chip's size and where the region lies in it (a driver that
  // cannot: the region is all there is).
  ChipDescription chip;
  const bool described = DescribeChip(&chip);
  BackupMetadata metadata = MetadataOfRom(now.iso8601, backup->sha256);
  if (described) {
    metadata.chip = chip.name.empty() ? metadata.chip : chip.name;
    metadata.chipSize = chip.partSize;
    metadata.regionStart = chip.regionStart;
  } else {
    metadata.chipSize = RomInfo.size;
  }
  // The whole chip first: the region's backup is the last step before the intent line.
  if (described && chip.partSize > chip.regionSize && !WriteChipBackup(folder, name, chip, metadata, backup)) {
    backup->path = backup->chipPath.empty() ? backup->path : backup->chipPath;
    return false;
  }
  const BeforeDigest intent = [&](const std::string& path, int* error) {
    backup->path = path;
    return !beforeDigest || beforeDigest(*backup, error);
  };
  if (WriteBackupFiles(folder, name, bytes, metadata, intent, &backup->path, &backup->error)) return true;
  // Without the region's backup nothing is programmed: take the chip's back too.
  if (!backup->chipPath.empty()) DeleteBackupFiles(backup->chipPath);
  return false;
}

void ReportBackupFailure(GeneralPageContext& page, const UpdateBackup& backup) {
  ExitCode = kExitUnusableFile;
  const std::string reason = backup.error == ELOOP ? "its folder is a symbolic link, which is not followed (ELOOP)"
                                                   : platform::ErrorText(backup.error);
  const std::string text =
      backup.failedHistory.empty()
          ? "Could not write the ROM backup " + backup.path + ": " + reason + ". Nothing was programmed."
          : "Could not record the update in the history " + backup.failedHistory + ": " + reason +
                ". Nothing was programmed.";
  std::fprintf(stderr, "%s: %s\n", RunOptions.exeName, text.c_str());
  NoteEndReasonSaid();
  platform::OutputDebugStringA((text + "\n").c_str());
  if (flash::BoxesAllowed()) {
    platform::MessageBoxA(page.Owner(), text.c_str(), flash::kErrorCaption, flash::kFailureBoxStyle);
  }
  if (flash::LinesAllowed()) AppendAndSelect(page.StatusList(), "Backup ROM Error !! Nothing was programmed.");
}

}  // namespace zentrel
