#include "flash/history_merge.h"

#include <utility>

namespace zentrel {

void HistoryMerger::Take(UpdateRecord record) {
  if (record.entry == history_entry::kIntent) {
    held_.push_back({std::move(record), false});
    EmitResolved();
    return;
  }
  if (!record.runId.empty()) {
    for (Held& held : held_) {
      if (!held.resolved && held.record.runId == record.runId) {
        held.record = std::move(record);
        held.resolved = true;
        EmitResolved();
        return;
      }
    }
  }
  held_.push_back({std::move(record), true});
  EmitResolved();
}

void HistoryMerger::EmitResolved() {
  // Beyond the bound the oldest comes out as it stands: its outcome is too far away.
  while (held_.size() > kMaxOpenIntents) {
    sink_(std::move(held_.front().record));
    held_.pop_front();
  }
  while (!held_.empty() && held_.front().resolved) {
    sink_(std::move(held_.front().record));
    held_.pop_front();
  }
}

void HistoryMerger::Finish() {
  for (Held& held : held_) sink_(std::move(held.record));
  held_.clear();
}

}  // namespace zentrel
