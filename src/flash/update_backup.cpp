#include "flash/update_backup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "flash/backup_metadata.h"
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
  const size_t dot = name.rfind(".bin");
  return name.substr(0, dot) + "-" + std::to_string(attempt) + ".bin";
}

}  // namespace

std::string Sha256Hex(const uint8_t* bytes, size_t length) { return DigestHex(platform::Sha256(bytes, length)); }

std::string DigestHex(const platform::Sha256Digest& digest) { return platform::HexText(digest); }

std::string BackupFileName(const std::string& compactTime, const std::string& modelId, const std::string& version) {
  return FileNamePart(compactTime) + "-" + FileNamePart(modelId) + "-" + FileNamePart(version) + ".bin";
}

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
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string fileName = WithAttempt(name, attempt);
    backup->path = folder + "/" + fileName;
    // The digest's creation flushes the folder, and with it the backup's name.
    if (!platform::CreateWholeFile(backup->path, bytes, &backup->error, platform::FolderFlush::ByTheNextFile)) {
      if (backup->error == EEXIST) continue;
      return false;
    }
    // What the backup is of, for the one who restores it.
    const std::string metadata = MetadataJson(MetadataOfRom(now.iso8601, backup->sha256));
    if (!platform::CreateWholeFile(backup->path + ".json", metadata, &backup->error,
                                   platform::FolderFlush::ByTheNextFile)) {
      platform::DeleteFileA(backup->path);
      return false;
    }
    if (beforeDigest && !beforeDigest(*backup, &backup->error)) {
      // Nothing was programmed and the ROM is as the backup holds it: take it back.
      platform::DeleteFileA(backup->path + ".json");
      platform::DeleteFileA(backup->path);
      return false;
    }
    const std::string digestLine = backup->sha256 + "  " + fileName + "\n";
    if (!platform::CreateWholeFile(backup->path + ".sha256", digestLine, &backup->error)) {
      // A backup without its digest cannot be trusted later: take it back.
      platform::DeleteFileA(backup->path + ".json");
      platform::DeleteFileA(backup->path);
      return false;
    }
    return true;
  }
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
