#include "ui/qt/platform_start_probe.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <cerrno>

namespace zentrel::ui::qt {
namespace {

// A compositor that accepts and then never answers must not hold the run.
constexpr unsigned kProbeSeconds = 15;

[[noreturn]] void TryInChild() {
  // Qt's own complaints would come before the run's one line; the parent says it.
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
  ::alarm(kProbeSeconds);
  int argc = 1;
  char name[] = "zentrel";
  char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  ::_exit(QGuiApplication::primaryScreen() != nullptr ? 0 : 1);
}

}  // namespace

bool PlatformStarts() {
  const pid_t child = ::fork();
  if (child < 0) return true;  // no way to tell: the run tries itself
  if (child == 0) TryInChild();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zentrel::ui::qt
