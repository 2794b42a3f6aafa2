// The record of the run in progress, filled in as the flash sequence goes and appended
// once to history.jsonl in the system root, so that what was done to a machine can be
// read later with zentrel-history.
#pragma once

#include <string>

#include "firmware/program_request.h"
#include "flash/update_record.h"
#include "flash/verify_after_write.h"

namespace zentrel {

// history.jsonl in the system root.
std::string HistoryPath();
// The layout's name in records and reports: "corvane", "award" or "phoenix".
const char* LayoutName(uint32_t romFlags);

// A new run id: 32 random hexadecimal digits.
std::string NewRunId();

// The SHA-256 of the ROM the programming request leaves: the image below the boot
// block, and in it the image's or the ROM's own bytes by the request's bit.
std::string ResultingRomSha256();

class UpdateHistory {
 public:
  // Takes the time, the user, the program, the layout and the ROM as read at start-up.
  explicit UpdateHistory(bool checkOnly);

  void SetOutcome(const char* outcome) { record_.outcome = outcome; }
  // A run whose records the flash service keeps: the record is filled in as ever, and
  // nothing is appended here.
  void LeaveAppendingToService() { appends_ = false; }
  // The service's record of a client's request: the user and the updater it ran.
  void NoteClient(const std::string& user, const std::string& program);
  // The verify bits of ProgramFlags, as the image is about to be verified.
  void NoteVerification();
  // After the merge, with the image known to cover the ROM: the image source, the
  // ROM the update writes (the image, with the boot block as the request keeps it) and
  // the areas the merge carried over.
  void NoteMerged();
  void NoteBackup(const std::string& path, const std::string& sha256);
  void NoteChipBackup(const std::string& path, const std::string& sha256);
  // Before the programming request, once the backup's bytes are on the disk: the ROM's
  // digest and that of the ROM the write leaves go into the record, and the record as
  // it stands is appended as the run's intent line. False with the system error code
  // when the line was not kept: the run must not program.
  bool AppendIntent(int* error);
  void NoteWriteCheck(const WriteVerification& verification);
  // Where the part differs from before after a failed write that could not be undone.
  void NotePartAfterFailure(const PartAfterFailure& part);
  void NoteEnding(bool restart, bool shutdown);
  // The run was asked to end by a signal before anything was written: outcome
  // "cancelled", and the status its caller sees, 128 + the signal's number.
  void NoteEndingSignal(int signal);

  // Completes the record with ExitCode and appends it as the run's outcome line (with
  // the intent's run id); only the first call writes. A history that cannot be written is reported on standard error and in the
  // debug output; the run's result stays as it is.
  void Append();

  const UpdateRecord& Record() const { return record_; }

 private:
  UpdateRecord record_;
  bool appends_ = true;
  bool appended_ = false;
  bool intentAppended_ = false;
  int endingSignal_ = 0;
};

}  // namespace zentrel
