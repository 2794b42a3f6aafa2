#include "ui/pages/shown_probe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/environment.h"

namespace zentrel::ui {

void NoteMainWindowPainted() {
  static const bool asked = [] {
    const char* value = platform::EnvironmentValue("ZENTREL_EXIT_WHEN_SHOWN");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  if (!asked) return;
  // The steady clock is the monotonic clock the measuring script reads.
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  std::fprintf(stderr, "zentrel: main window shown at %lld.%06lld s (monotonic clock)\n",
               static_cast<long long>(now.count() / 1000000), static_cast<long long>(now.count() % 1000000));
  std::fflush(stderr);
  // Nothing of the run is finished: the measurement ends here, without a teardown.
  std::_Exit(0);
}

}  // namespace zentrel::ui
