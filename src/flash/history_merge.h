// One record a run from the history's lines: a run that reaches the programming
// request writes an intent first and its outcome after, and the outcome (a whole record,
// the intent's fields included) takes the intent's place. An intent no outcome follows
// stays a record of its own, its outcome "unfinished". Lines come one at a time and the
// merger holds only the intents still open, so that a history of any size is read in
// bounded memory.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string_view>

#include "flash/update_record.h"

namespace zentrel {

// An outcome is sought among this many runs held back behind the oldest open intent;
// beyond it the oldest comes out as it stands (runs of one system root follow each
// other, so an outcome follows its intent closely).
constexpr size_t kMaxOpenIntents = 64;

class HistoryMerger {
 public:
  using Sink = std::function<void(UpdateRecord&&)>;
  explicit HistoryMerger(Sink sink) : sink_(std::move(sink)) {}
  // The records in the file's order.
  void Take(UpdateRecord record);
  // The end of the history: the intents still open come out.
  void Finish();

 private:
  struct Held {
    UpdateRecord record;
    bool resolved = false;  // an outcome, or an intent whose outcome has taken its place
  };
  void EmitResolved();
  Sink sink_;
  std::deque<Held> held_;  // in the order of the first line of each run
};

}  // namespace zentrel
