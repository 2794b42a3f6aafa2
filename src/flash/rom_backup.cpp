#include "flash/rom_backup.h"

#include <string>
#include <string_view>

#include "records/run_state.h"
#include "flash/quiet_rules.h"
#include "records/bios_image.h"
#include "platform/files/atomic_file.h"
#include "platform/win32api/message_box.h"

namespace zentrel {
namespace {

void ReportFailure(GeneralPageContext& page, const char* boxText, const char* line) {
  if (flash::BoxesAllowed()) {
    platform::MessageBoxA(page.Owner(), boxText, flash::kErrorCaption, flash::kFailureBoxStyle);
  }
  // The button exists only in a window, so the line is added in every mode.
  AppendAndSelect(page.StatusList(), line);
}

}  // namespace

void SaveRomToFile(GeneralPageContext& page) {
  // The copy read at start-up is the source, not the device: saving it is safe while
  // the programming request runs (the only time the window takes clicks meanwhile).
  FileNameChooser& dialog = page.FileNameDialog();
  dialog.DoModal();
  if (dialog.Cancelled()) return;
  page.UpdateData();
  if (RomInfo.data == nullptr) return;  // the read-back failed: nothing to save

  // A target that cannot be created (no name, a missing or read-only folder, a folder
  // as the name) did not open; only a failure after that is a write error.
  const std::string name = dialog.ChosenFileName();
  platform::AtomicReplacement file;
  if (name.empty() || !file.Begin(name)) {
    ReportFailure(page, "Could not open file.", "Could not open file");
    ExitCode = 9;
    return;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(RomInfo.data), RomInfo.size);
  if (file.Write(bytes) && file.Commit()) {
    AppendAndSelect(page.StatusList(), "Save BIOS file OK !!!");
  } else {
    ReportFailure(page, "Write File Error !", "Write File Error !!");
  }
}

}  // namespace zentrel
