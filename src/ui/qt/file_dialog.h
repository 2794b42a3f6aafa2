// The file-open (and save) dialog: a QFileDialog with the request's filters, shown
// while the framework's message loop runs, as the system's dialog is.
#pragma once

#include <QStringList>
#include <memory>
#include <string>

#include "ui/framework/host.h"

class QFileDialog;
class QWidget;

namespace zentrel::ui::qt {

// "Description (patterns)" for each filter: the description as written but trimmed,
// the patterns as the dialog matches them (the parenthesised part of a description
// that names them already gives way to the real patterns).
QStringList NameFiltersOf(const std::vector<FileFilter>& filters);
std::unique_ptr<QFileDialog> BuildFileDialog(QWidget* owner, const FileDialogRequest& request);
// True and the absolute path when the user chose a file.
bool RunFileDialog(QWidget* owner, const FileDialogRequest& request, std::string* path);

}  // namespace zentrel::ui::qt
