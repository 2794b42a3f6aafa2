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

// A kept area the update had to leave behind, and why.
struct NotKeptRecord {
  std::string name;
  std::string reason;
  bool operator==(const NotKeptRecord&) const = default;
};

struct WriteCheckRecord {
  std::string result = "not run";  // "not run", "passed", "failed", "read-back failed"
  uint32_t offset = 0;             // the first byte that differed ("failed" only)
  bool operator==(const WriteCheckRecord&) const = default;
};

// What a line of the history is: an intent, written before the programming request,
// or the run's outcome (a whole record, the intent's fields included).
namespace history_entry {
constexpr char kIntent[] = "intent";
constexpr char kOutcome[] = "outcome";
}  // namespace history_entry

struct RangeRecord {
  uint32_t first = 0;
  uint32_t last = 0;
  bool operator==(const RangeRecord&) const = default;
};

struct UpdateRecord {
  std::string entry = history_entry::kOutcome;  // "intent" or "outcome"
  std::string runId;        // the same on a run's intent and outcome; empty in records of older runs
  std::string time;         // ISO 8601, UTC
  std::string run;          // "update", or "check" for a run that only checks
  // "updated", "checked", "declined", "cancelled", "refused", "failed"; after a write
  // that changed the part and failed, "restored" or "damaged"; "interrupted" (recorded
  // by a later run) and, on an intent read alone, "unfinished"
  std::string outcome;
  std::string user;
  std::string program;      // the updater's path
  std::string imageSource;  // "embedded", or the path of the image file loaded
  std::string layout;       // "corvane", "award" or "phoenix"
  RomIdentity before;       // the ROM as read at start-up
  std::optional<RomIdentity> after;  // the ROM the update writes; absent before the merge
  std::vector<KeptAreaRecord> keptAreas;
  std::vector<NotKeptRecord> notKept;
  std::string bootBlock;    // "kept" or "written"
  std::vector<std::string> verification;  // the checks asked of the image
  std::string backup;       // the backup file; empty when none was written
  std::string backupSha256;
  // A chip larger than the BIOS region: the whole chip's backup; empty otherwise.
  std::string chipBackup;
  std::string chipBackupSha256;
  std::string romSha256;    // the ROM before the write (known from the intent on)
  std::string writeSha256;  // the ROM the write leaves, boot block as the request keeps it
  // An interrupted run: what a later run found on the chip, "old", "new" or "neither",
  // and its digest.
  std::string romFound;
  std::string romFoundSha256;
  std::string recordedTime;  // when a later run recorded the interruption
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
