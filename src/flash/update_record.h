// What the history keeps of one run that reached the flash sequence: who ran what on
// which ROM, what the update would write or wrote, how it was checked, and how it ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentrel {

struct RomIdentity {
  std::string modelId;
  std::string version;
  std::string date;       // the release date text, MM/DD/YY
  uint32_t checksum = 0;  // the sum of every byte modulo 65536
  bool operator==(const RomIdentity&) const = default;
};

struct KeptAreaRecord {
  std::string name;
  uint32_t offset = 0;  // in the ROM
  uint32_t length = 0;
  bool operator==(const KeptAreaRecord&) const = default;
};

struct WriteCheckRecord {
  std::string result = "not run";  // "not run", "passed", "failed", "read-back failed"
  uint32_t offset = 0;             // the first byte that differed ("failed" only)
  bool operator==(const WriteCheckRecord&) const = default;
};

struct RangeRecord {
  uint32_t first = 0;
  uint32_t last = 0;
  bool operator==(const RangeRecord&) const = default;
};

struct UpdateRecord {
  std::string time;         // ISO 8601, UTC
  std::string run;          // "update", or "check" for a run that only checks
  // "updated", "checked", "declined", "cancelled", "refused", "failed", and after a
  // write that changed the part and failed, "restored" or "damaged"
  std::string outcome;
  std::string user;
  std::string program;      // the updater's path
  std::string imageSource;  // "embedded", or the path of the image file loaded
  std::string layout;       // "corvane", "award" or "phoenix"
  RomIdentity before;       // the ROM as read at start-up
  std::optional<RomIdentity> after;  // the ROM the update writes; absent before the merge
  std::vector<KeptAreaRecord> keptAreas;
  std::string bootBlock;    // "kept" or "written"
  std::vector<std::string> verification;  // the checks asked of the image
  std::string backup;       // the backup file; empty when none was written
  std::string backupSha256;
  // A chip larger than the BIOS region: the whole chip's backup; empty otherwise.
  std::string chipBackup;
  std::string chipBackupSha256;
  WriteCheckRecord verifyAfterWrite;
  // "damaged": the first and last offsets of the chip (the ROM on the emulated back end)
  // where it differs from before
  std::optional<RangeRecord> romDiffers;
  int resultCode = 0;
  int exitStatus = 0;
  bool restart = false;
  bool shutdown = false;
  bool operator==(const UpdateRecord&) const = default;
};

}  // namespace zentrel
