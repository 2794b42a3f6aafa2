#include "ui/pages/shown_probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zentrel::ui {

void NoteMainWindowPainted() {
  static const bool asked = [] {
    const char* value = std::getenv("ZENTREL_EXIT_WHEN_SHOWN");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  if (!asked) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "zentrel: main window shown at %lld.%06ld s (monotonic clock)\n",
               static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
  std::fflush(stderr);
  // Nothing of the run is finished: the measurement ends here, without a teardown.
  std::_Exit(0);
}

}  // namespace zentrel::ui
