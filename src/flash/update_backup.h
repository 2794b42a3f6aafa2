// The backup taken before every write: the ROM as read at start-up, saved to backups/
// in the system root with its SHA-256 beside it, so that whatever the update does the
// machine's own BIOS can be put back.
#pragma once

#include <functional>
#include <string>

#include "platform/trust/sha256.h"
#include "records/page_context.h"

namespace zentrel {

struct UpdateBackup {
  std::string path;    // the backup file (also when it could not be written)
  std::string sha256;  // 64 lowercase hexadecimal digits
  int error = 0;       // the system error code of a failure
  std::string failedHistory;  // the history, when the intent line was what could not be kept
  // A chip larger than the BIOS region: the whole chip's backup ("...-chip.bin").
  std::string chipPath;
  std::string chipSha256;
};

// What must be kept between the backup's bytes and its digest file (the run's intent
// line, which names the digest): false with the system error code stops the backup.
using BeforeBackupDigest = std::function<bool(const UpdateBackup&, int* error)>;

// The file name of a backup: the time (UTC), the model ID and the BIOS version, each
// reduced to letters, digits, '.', '-' and '_' ("20261218T220536Z-ZT1-V1.20.bin").
std::string BackupFileName(const std::string& compactTime, const std::string& modelId, const std::string& version);

// Writes RomInfo.size bytes of RomInfo.data to backups/ in the system root, its
// metadata beside it (the same name + ".json", backup_metadata.h) and the digest in the
// form of sha256sum (+ ".sha256"). Each file appears only whole and never replaces
// another: a name already taken gets "-2", "-3" and so on. Where the driver reaches a
// chip larger than the region, the whole chip is kept first, the same way, named
// "...-chip.bin". beforeDigest runs once the region's backup and its metadata are on
// the disk, before its digest file. True when all are written; on failure none is left.
bool WriteUpdateBackup(UpdateBackup* backup, const BeforeBackupDigest& beforeDigest = {});

// A backup that could not be written: the message box (unless silent or remote), the
// status line (unless silent) and a line on standard error in every mode, which says
// that nothing was programmed. ExitCode kExitUnusableFile (status 131).
void ReportBackupFailure(GeneralPageContext& page, const UpdateBackup& backup);

// The SHA-256 digest of bytes, and a digest taken already, in lowercase hexadecimal.
std::string Sha256Hex(const uint8_t* bytes, size_t length);
std::string DigestHex(const platform::Sha256Digest& digest);

}  // namespace zentrel
