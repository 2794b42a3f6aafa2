// The system sets no per-process limit a run could meet.
#include "platform/host/open_file_limit.h"

namespace zentrel::platform {

int EnsureOpenFileLimit(int*) { return 0; }

}  // namespace zentrel::platform
