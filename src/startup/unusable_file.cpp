#include "startup/unusable_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/refused_file.h"
#include "platform/text/error_text.h"
#include "platform/win32api/message_box.h"
#include "records/end_reason.h"
#include "records/run_state.h"

namespace zentrel {

void ReportUnusableFile(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", RunOptions.exeName, what.c_str());
  NoteEndReasonSaid();
  // Unattended runs have no one to answer a box: standard error and the status say it.
  if (!RunOptions.silent && !RunOptions.remote) {
    platform::AfxMessageBox(what, platform::MB_OK | platform::MB_ICONHAND);
  }
  ExitCode = kExitUnusableFile;
}

bool ReportRefusedFile() {
  const std::optional<platform::RefusedFile> refused = platform::TakeRefusedFile();
  if (!refused) return false;
  ReportUnusableFile("Zentrel cannot go on: " + platform::DescribeRefusal(*refused) + ".");
  return true;
}

std::string DescribeUnwritableRoot(const std::string& folder, int error) {
  if (error == ELOOP) {
    return "Zentrel does not use the system root " + folder +
           " through a symbolic link: make it a folder of its own, or name its target in ZENTREL_SYSTEM_ROOT.";
  }
  return "Zentrel cannot write in the system root " + folder +
         " (Zentrel.lock, registry.reg, services.ini): " + platform::ErrorText(error);
}

}  // namespace zentrel
