// A file or folder the run needs but cannot use safely: the system root that cannot be
// written, or one of the program's own files with something else at its name (a link,
// a FIFO, a device, a folder) or with its lock held by another process for too long.
// The run ends then with kExitUnusableFile and a message that names the file.
#pragma once

#include <cstdint>
#include <string>

namespace zentrel {

constexpr int32_t kExitUnusableFile = 18;

// Tells the user `what` (standard error always; a box too in an interactive run) and
// stores kExitUnusableFile.
void ReportUnusableFile(const std::string& what);

// When the platform layer refused one of the program's files since the last call,
// reports it as above and returns true.
bool ReportRefusedFile();

// "Zentrel cannot write in the system root /root/ (Zentrel.lock, registry.reg,
// services.ini): Read-only file system".
std::string DescribeUnwritableRoot(const std::string& folder, int error);

}  // namespace zentrel
