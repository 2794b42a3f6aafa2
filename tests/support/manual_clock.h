// Time that moves only when someone sleeps or the test moves it: polls and delays run in
// no time and come out exactly as long as they ask for.
#pragma once

#include <cstdint>

#include "platform/host/sync_event.h"

namespace zentrel::testing {

class ManualClock : public platform::TickClock {
 public:
  explicit ManualClock(uint32_t start) : now(start) {}
  uint32_t Now() override { return now; }
  void Sleep(uint32_t ms) override { now += ms; }
  uint32_t now;
};

}  // namespace zentrel::testing
