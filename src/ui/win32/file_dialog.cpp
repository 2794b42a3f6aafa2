/*
 * Runs the system's open or save dialog for a framework request and hands back the chosen path,
 * after packing the filters into the one string the dialog expects.
 */
#include "ui/win32/file_dialog.h"

#include <vector>

#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32 {

std::string SystemFilterOf(const std::vector<FileFilter>& filters) {
  std::string filter;
  for (const FileFilter& entry : filters) {
    filter += entry.description;
    filter += '\0';
    filter += entry.pattern;
    filter += '\0';
  }
  // Ends the list after the last pair's own null: "Text" with "*.txt" gives 4 + 1 + 5 + 1 + 1 = 12
  // characters.
  filter += '\0';
  return filter;
}

bool RunFileDialog(void* owner, const FileDialogRequest& request, std::string* path) {
  // Room for a long path, the first name given in it.
  std::vector<char> name(32768, '\0');
  // Stops one short of the buffer, so a zero always remains as terminator.
  request.initialFileName.copy(name.data(), name.size() - 1);
  const std::string filter = SystemFilterOf(request.filters);
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = static_cast<HWND>(owner);
  dialog.lpstrFilter = request.filters.empty() ? nullptr : filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrDefExt = request.defaultExtension.empty() ? nullptr : request.defaultExtension.c_str();
  dialog.Flags = request.flags;
  const BOOL chosen = request.open ? ::GetOpenFileNameA(&dialog) : ::GetSaveFileNameA(&dialog);
  // On cancel or failure *path is left untouched.
  if (!chosen || name[0] == '\0') return false;
  if (path) *path = name.data();
  return true;
}

}  // namespace zentrel::ui::win32
