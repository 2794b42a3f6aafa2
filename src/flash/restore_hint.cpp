#include "flash/restore_hint.h"

#include <cstdio>

#include "flash/history_json.h"
#include "flash/quiet_rules.h"
#include "flash/update_history.h"
#include "platform/files/atomic_file.h"
#include "platform/win32api/message_box.h"
#include "records/run_state.h"

namespace zentrel {

std::string RestoreHintText() {
  std::string text = "The BIOS chip could not be described or read as a BIOS. ";
  std::string history;
  platform::ReadWholeFile(HistoryPath(), &history);
  const HistoryContents contents = ParseHistory(history);
  for (auto record = contents.records.rbegin(); record != contents.records.rend(); ++record) {
    if (record->run != "update") continue;
    const std::string& backup = record->chipBackup.empty() ? record->backup : record->chipBackup;
    if ((record->outcome == "damaged" || record->outcome == "failed") && !backup.empty()) {
      return text + "The last update, at " + record->time + ", ended " + record->outcome + "; its backup is " + backup +
             ": restore it with `zentrel --restore " + backup + "`, or see docs/recovery.md.";
    }
    break;
  }
  return text + "If an update failed, `zentrel --restore` writes the newest backup of this chip back; see "
                "docs/recovery.md.";
}

void SayRestoreHint() {
  const std::string text = RestoreHintText();
  std::fprintf(stderr, "%s: %s\n", RunOptions.exeName, text.c_str());
  if (flash::BoxesAllowed()) {
    platform::MessageBoxA(nullptr, text.c_str(), flash::kErrorCaption, flash::kFailureBoxStyle);
  }
}

}  // namespace zentrel
