// The system's file dialog, asked of the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/framework/host.h"
#include "ui/framework/ui_types.h"

namespace zentrel::ui {

// Splits a filter text ("desc|pattern|desc|pattern||") into its entries; every "|"
// is a separator, the texts keep their spaces.
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

// The flags the framework adds to every file dialog of its own.
constexpr uint32_t kFrameworkFileDialogFlags = 0x00080000 /*OFN_EXPLORER*/ | 0x00800000 /*OFN_ENABLESIZING*/;

class CFileDialog {
 public:
  CFileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr, const char* fileName = nullptr,
              uint32_t flags = 0x2 | 0x4 /*OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY*/, const char* filter = nullptr,
              CWnd* parent = nullptr);

  // IDOK when a file was chosen, IDCANCEL otherwise.
  intptr_t DoModal();
  // The full path chosen (empty when cancelled).
  std::string GetPathName() const { return path_; }
  const FileDialogRequest& Request() const { return request_; }

 private:
  FileDialogRequest request_;
  CWnd* parent_;
  std::string path_;
};

}  // namespace zentrel::ui
