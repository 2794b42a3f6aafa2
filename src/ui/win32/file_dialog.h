// The system's file dialog (GetOpenFileNameA / GetSaveFileNameA) for the framework's
// request: its filters, default extension, first name and OFN_* flags as given.
#pragma once

#include <string>
#include <vector>

#include "ui/framework/host.h"

namespace zentrel::ui::win32 {

// The filter as the common dialog reads it: "desc\0pattern\0...\0\0".
std::string SystemFilterOf(const std::vector<FileFilter>& filters);
// True and the full path when the user chose a file.
bool RunFileDialog(void* owner, const FileDialogRequest& request, std::string* path);

}  // namespace zentrel::ui::win32
