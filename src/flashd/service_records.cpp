#include "flashd/service_records.h"

#include <cstdio>
#include <vector>

#include "firmware/driver_records.h"
#include "firmware/program_request.h"
#include "flash/history_file.h"
#include "flash/history_json.h"
#include "flash/unfinished_run.h"
#include "flash/update_backup.h"
#include "flash/verify_after_write.h"
#include "startup/unusable_file.h"
#include "platform/files/kept_file.h"
#include "platform/host/utc_time.h"
#include "platform/text/error_text.h"
#include "platform/win32api/named_mutex.h"
#include "startup/startup.h"
#include "records/bios_image.h"
#include "records/run_options.h"
#include "records/run_state.h"

namespace zentrel::flashd {
namespace {

constexpr int32_t kExitProgrammingFailed = 5;

}  // namespace

void PutRightEarlierRuns() {
  platform::NamedMutex instance;
  if (!instance.Create(kInstanceLockName) || !instance.TryLock()) return;
  TidyLeftovers();
  RecordInterruptedRun();
}

void RecordRestore(const platform::PeerCredentials& client, const std::string& backup, const std::string& sha256,
                   bool called, const uint8_t* reply, uint32_t replySize) {
  UpdateRecord record;
  record.runId = NewRunId();
  record.time = platform::UtcNow().iso8601;
  record.run = "restore";
  record.outcome = backup.empty() ? "refused" : "failed";
  record.user = client.userName;
  record.program = client.program;
  record.imageSource = backup;
  record.backup = backup;
  record.backupSha256 = sha256;
  int32_t result = kExitProgrammingFailed;
  if (called && reply != nullptr && replySize == sizeof(DriverRequest)) {
    const DriverRequest answer = DecodeRecord<DriverRequest>(reply);
    if (answer.Status == 0 && answer.Ah() == 0) {
      record.outcome = "restored";
      result = 0;
    } else if (answer.Status == 0 && answer.Ah() == program::kAhDamaged) {
      record.outcome = "damaged";
      record.romDiffers = RangeRecord{answer.Ebx, answer.Edi};
    }
  }
  record.resultCode = result;
  record.exitStatus = ExitStatusOf(result);
  const std::string path = HistoryPath();
  RotateHistoryIfFull(path);
  int error = 0;
  if (!platform::AppendLine(path, FormatHistoryLine(record), &error)) {
    std::fprintf(stderr, "zentrel-flashd: cannot append to the update history %s: %s\n", path.c_str(),
                 platform::ErrorText(error).c_str());
  }
}

ServiceRecords::ServiceRecords(const platform::PeerCredentials& client) : history_(false) {
  history_.NoteClient(client.userName, client.program);
  history_.NoteVerification();
  // A request refused before the merge was made has no image to describe.
  if (ImageRecord.data != nullptr && ImageRecord.size >= RomInfo.size) history_.NoteMerged();
}

bool ServiceRecords::KeepBeforeWrite(std::string* reason) {
  UpdateBackup backup;
  bool intentFailed = false;
  const auto recordIntent = [&](const UpdateBackup& written, int* error) {
    history_.NoteBackup(written.path, written.sha256);
    history_.NoteChipBackup(written.chipPath, written.chipSha256);
    intentFailed = !history_.AppendIntent(error);
    return !intentFailed;
  };
  if (WriteUpdateBackup(&backup, recordIntent)) return true;
  history_.NoteBackup("", "");
  *reason = (intentFailed ? "cannot append to the update history " + HistoryPath()
                          : "cannot write the ROM backup " + backup.path) +
            ": " + platform::ErrorText(backup.error);
  // Nothing was written: the run ends as the updater's own would.
  ExitCode = kExitUnusableFile;
  history_.SetOutcome("failed");
  history_.Append();
  return false;
}

void ServiceRecords::NoteRefused() {
  ExitCode = kExitProgrammingFailed;
  history_.SetOutcome("refused");
  history_.Append();
}

void ServiceRecords::NoteWritten(bool called, const uint8_t* reply, uint32_t replySize) {
  ExitCode = kExitProgrammingFailed;
  history_.SetOutcome("failed");
  if (called && reply != nullptr && replySize == sizeof(DriverRequest)) {
    const DriverRequest answer = DecodeRecord<DriverRequest>(reply);
    if (answer.Status != kStatusNotSupported && answer.Ah() == 0) {
      // The driver read the part back under its lock and found what it wrote.
      ExitCode = 0;
      history_.SetOutcome("updated");
      history_.NoteWriteCheck({WriteVerification::Outcome::Matched, 0});
    } else if (answer.Status != kStatusNotSupported && answer.Ah() == program::kAhRestored) {
      history_.SetOutcome("restored");
    } else if (answer.Status != kStatusNotSupported && answer.Ah() == program::kAhDamaged) {
      history_.SetOutcome("damaged");
      history_.NotePartAfterFailure({PartAfterFailure::State::Damaged, answer.Ebx, answer.Edi});
    }
  }
  history_.Append();
}

}  // namespace zentrel::flashd
