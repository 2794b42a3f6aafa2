/*
 * Gathers the caller's choices into a request when the dialog object is built, with the filter
 * text already split, and hands that request to the host on each DoModal. The chosen path is kept
 * until the next run.
 */
#include "ui/framework/file_dialog.h"

#include "ui/framework/framework.h"
#include "ui/framework/interface_thread.h"

namespace zentrel::ui {

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
  // Every "|" ends a part; parts pair up as description and pattern, and an empty
  // description (the "||" at the end) ends the list.
  std::vector<std::string> parts;
  std::string part;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // A last part without a closing "|" still counts.
  if (!part.empty()) parts.push_back(part);
  std::vector<FileFilter> filters;
  // A part without a partner is dropped: "Text|*.txt||" gives "Text", "*.txt" and "", hence one
  // filter.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    filters.push_back(FileFilter{parts[i], parts[i + 1]});
  }
  return filters;
}

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName, uint32_t flags,
                         const char* filter, CWnd* parent)
    : parent_(parent) {
  request_.open = openFileDialog != 0;
  request_.defaultExtension = defaultExtension ? defaultExtension : "";
  request_.initialFileName = fileName ? fileName : "";
  request_.flags = flags | kFrameworkFileDialogFlags;
  request_.filterText = filter ? filter : "";
  request_.filters = ParseFileFilter(request_.filterText);
}

intptr_t CFileDialog::DoModal() {
  // Cleared first so that a cancelled run does not return the path of an earlier one.
  path_.clear();
  std::string chosen;
  // A parent without a window cannot own the dialog, so the main window takes its place.
  CWnd* owner = parent_ && parent_->IsWindow() ? parent_ : AfxGetMainWnd();
  if (!WithHost([&](Host& host) { return host.FileOpenDialog(owner, request_, &chosen); })) return IDCANCEL;
  path_ = chosen;
  return IDOK;
}

}  // namespace zentrel::ui
