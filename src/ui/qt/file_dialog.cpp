/*
 * Builds a QFileDialog from a request and runs it on the framework's message loop. BuildFileDialog
 * applies the request, with its filters put into Qt's form by NameFiltersOf. RunFileDialog opens
 * the dialog, waits for the loop to end, and reads the choice before deleting the dialog.
 */
#include "ui/qt/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "ui/framework/message_queue.h"
#include "ui/framework/window_messages.h"
#include "ui/qt/qt_text.h"

namespace zentrel::ui::qt {

QStringList NameFiltersOf(const std::vector<FileFilter>& filters) {
  QStringList names;
  for (const FileFilter& filter : filters) {
    QStringList patterns;
    for (const QString& pattern : ToQString(filter.pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString trimmed = pattern.trimmed();
      if (!trimmed.isEmpty()) patterns << trimmed;
    }
    // A filter without a usable pattern matches every file.
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    QString description = ToQString(filter.description).trimmed();
    const qsizetype open = description.lastIndexOf(QLatin1Char('('));
    // Only the last parenthesised part goes: "Logs (old) (*.log)" with the pattern "*.log;*.txt"
    // becomes "Logs (old) (*.log *.txt)".
    if (description.endsWith(QLatin1Char(')')) && open >= 0) description = description.left(open).trimmed();
    names << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
  }
  return names;
}

std::unique_ptr<QFileDialog> BuildFileDialog(QWidget* owner, const FileDialogRequest& request) {
  auto dialog = std::make_unique<QFileDialog>(owner);
  dialog->setObjectName(QStringLiteral("fileDialog"));
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // Without OFN_FILEMUSTEXIST the user may open a name that does not exist yet.
  if (request.open)
    dialog->setFileMode((request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  else
    dialog->setOption(QFileDialog::DontConfirmOverwrite, (request.flags & OFN_OVERWRITEPROMPT) == 0);
  const QStringList filters = NameFiltersOf(request.filters);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  if (!request.defaultExtension.empty()) dialog->setDefaultSuffix(ToQString(request.defaultExtension));
  if (!request.initialFileName.empty()) dialog->selectFile(ToQString(request.initialFileName));
  return dialog;
}

bool RunFileDialog(QWidget* owner, const FileDialogRequest& request, std::string* path) {
  // The owner deletes its child dialog when it goes, so ownership leaves the unique_ptr and the
  // QPointer turns null in that case.
  QPointer<QFileDialog> dialog(BuildFileDialog(owner, request).release());
  bool done = false;
  bool accepted = false;
  QObject::connect(dialog, &QFileDialog::finished, dialog, [&](int result) {
    done = true;
    accepted = result == QDialog::Accepted;
  });
  dialog->open();
  // Ending through a vanished dialog or a run asked to end, with no answer given, leaves accepted
  // false, which the caller sees as a cancel.
  RunMessageLoopUntil([&] { return done || dialog.isNull() || RunAskedToEnd(); });
  QString chosen;
  if (dialog) {
    if (accepted && !dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().constFirst();
    dialog->hide();
    delete dialog.data();
  }
  if (!accepted || chosen.isEmpty()) return false;
  if (path) *path = ToStdString(QFileInfo(chosen).absoluteFilePath());
  return true;
}

}  // namespace zentrel::ui::qt
