#include "platform/host/open_file_limit.h"

#include <sys/resource.h>

#include <cerrno>

namespace zentrel::platform {

int EnsureOpenFileLimit(int* limit) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;  // nothing known: go on
  if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < static_cast<rlim_t>(kOpenFilesNeeded)) {
    rlimit raised = files;
    raised.rlim_cur = files.rlim_max == RLIM_INFINITY || files.rlim_max >= static_cast<rlim_t>(kOpenFilesNeeded)
                          ? static_cast<rlim_t>(kOpenFilesNeeded)
                          : files.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
  }
  if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= static_cast<rlim_t>(kOpenFilesNeeded)) return 0;
  *limit = static_cast<int>(files.rlim_cur);
  return EMFILE;
}

}  // namespace zentrel::platform
