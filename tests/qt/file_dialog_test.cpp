// The file-open dialog: the layout's filter as Qt matches it, the chosen file's full
// path, a cancel, and the file name dialog's Browse that fills its edit.
#include "ui/qt/file_dialog.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "records/bios_image.h"
#include "qt_test_support.h"
#include "ui/pages/file_name_dialog.h"

namespace zentrel::ui::qttest {
namespace {

TEST(NameFiltersTest, TheDescriptionAsWrittenWithThePatternsTheDialogMatches) {
  struct Case {
    const char* filter;
    QStringList expected;
  };
  // A filter is a list of description and pattern pairs split by bars. "BINFiles (*.bin)" already
  // names its pattern and does not get it twice, while "Images" gains "(*.bin *.rom)", with spaces
  // in place of the semicolon as Qt expects. A blank pattern becomes *, which matches any file.
  const Case cases[] = {
      {"BINFiles (*.bin) | *.bin||", {"BINFiles (*.bin)"}},
      {"WPHFiles (*.wph) | *.wph||", {"WPHFiles (*.wph)"}},
      {"Images|*.bin;*.rom|All files|*.*||", {"Images (*.bin *.rom)", "All files (*.*)"}},
      {"Anything| ||", {"Anything (*)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(qt::NameFiltersOf(ParseFileFilter(c.filter)), c.expected);
  }
}

TEST(BuildFileDialogTest, TheRequestsFlagsMakeTheDialogsMode) {
  FileDialogRequest open;
  open.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  open.filters = ParseFileFilter("BINFiles (*.bin) | *.bin||");
  auto dialog = qt::BuildFileDialog(nullptr, open);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(dialog->nameFilters(), QStringList{"BINFiles (*.bin)"});
  FileDialogRequest save;
  save.open = false;
  save.defaultExtension = "bin";
  auto saving = qt::BuildFileDialog(nullptr, save);
  EXPECT_EQ(saving->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(saving->defaultSuffix(), "bin");
  // Qt asks before overwriting by default; a save request whose flags are left alone must switch
  // that question off.
  EXPECT_TRUE(saving->testOption(QFileDialog::DontConfirmOverwrite));
}

class FileDialogTest : public QtHostTest {
 protected:
  std::string MakeFile(const std::string& name) {
    const std::string path = *folder / name;
    // EXPECT is needed because an ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_TRUE(testing::WriteTextFile(path, "rom"));
    return path;
  }
};

TEST_F(FileDialogTest, TheChosenFileIsAFullPathAndCancelChoosesNone) {
  const std::string image = MakeFile("new.bin");
  FileDialogRequest request;
  request.flags = OFN_FILEMUSTEXIST;
  request.filters = ParseFileFilter("BINFiles (*.bin) | *.bin||");
  WindowScript script;
  // The answer is registered before the dialog opens, because the call below returns only once the
  // dialog has been closed.
  script.WhenWidgetShown("fileDialog", [&](QWidget& widget) {
    auto& dialog = dynamic_cast<QFileDialog&>(widget);
    dialog.selectFile(QString::fromStdString(image));
    // accept is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so QFileDialog's own version still runs.
    static_cast<QDialog&>(dialog).accept();
  });
  std::string path;
  EXPECT_TRUE(host->FileOpenDialog(nullptr, request, &path));
  EXPECT_EQ(path, image);
  script.WhenWidgetShown("fileDialog", [](QWidget& widget) { dynamic_cast<QFileDialog&>(widget).reject(); });
  // A known value shows that a cancel leaves the caller's path alone instead of clearing it.
  path = "unchanged";
  EXPECT_FALSE(host->FileOpenDialog(nullptr, request, &path));
  EXPECT_EQ(path, "unchanged");
}

TEST_F(FileDialogTest, BrowseInTheFileNameDialogOffersTheLayoutsFilesAndFillsTheEdit) {
  struct Case {
    uint32_t romFlags;
    const char* file;
    QString filter;
  };
  const Case cases[] = {{0x00, "new.bin", "BINFiles (*.bin)"}, {0x10, "new.wph", "WPHFiles (*.wph)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The layout flags are shared state that decides the offered filter, so they are set before
    // the dialog is built: 0x00 gives *.bin and 0x10 gives *.wph.
    RomInfo.flags = c.romFlags;
    const std::string image = MakeFile(c.file);
    CFileNameDlg dialog;
    QStringList offered;
    WindowScript script;
    // Both steps are registered before DoModal, which blocks: showing the name dialog clicks
    // Browse, and that click opens the file dialog answered by the second step.
    script.WhenShown(file_name_dialog::kTemplateId, [](qt::DialogSurface& surface) {
      ClickWidget(surface.ControlWidget(file_name_dialog::kBrowseId));
    });
    script.WhenWidgetShown("fileDialog", [&](QWidget& widget) {
      auto& files = dynamic_cast<QFileDialog&>(widget);
      offered = files.nameFilters();
      files.selectFile(QString::fromStdString(image));
      // Browse can take over the name only after this callback has returned, so the check and the
      // click on OK are put off by a zero timer to a later turn of the event loop.
      static_cast<QDialog&>(files).accept();
      // Then OK, once Browse has filled the edit.
      QTimer::singleShot(0, [&dialog] {
        EXPECT_EQ(ControlAs<QLineEdit>(dialog, file_name_dialog::kNameEditId)->text().toStdString(),
                  dialog.chosenFileName);
        ClickControl(dialog, IDOK);
      });
    });
    dialog.DoModal();
    // The filters were copied while the file dialog was open, so they can be compared after both
    // dialogs have closed.
    EXPECT_EQ(offered, QStringList{c.filter});
    EXPECT_EQ(dialog.chosenFileName, image);
    EXPECT_EQ(dialog.cancelled, 0);
  }
}

}  // namespace
}  // namespace zentrel::ui::qttest
