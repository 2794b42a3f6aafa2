#include "flash/rom_backup.h"

#include <string>
#include <string_view>

#include "app/run_state.h"
#include "flash/quiet_rules.h"
#include "image/bios_image.h"
#include "platform/atomic_file.h"
#include "platform/message_box.h"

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
  if (RunOptions.programmingActive) return;

  FileNameChooser& dialog = page.FileNameDialog();
  dialog.DoModal();
  if (dialog.Cancelled()) return;
  page.UpdateData();
  if (RomInfo.data == nullptr) return;  // the read-back failed: nothing to save

  const std::string name = dialog.ChosenFileName();
  if (name.empty()) {
    ReportFailure(page, "Could not open file.", "Could not open file");
    ExitCode = 9;
    return;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(RomInfo.data), RomInfo.size);
  if (platform::WriteFileAtomically(name, bytes)) {
    AppendAndSelect(page.StatusList(), "Save BIOS file OK !!!");
  } else {
    ReportFailure(page, "Write File Error !", "Write File Error !!");
  }
}

}  // namespace zentrel
