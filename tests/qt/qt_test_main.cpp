// The Qt tests run on Qt's offscreen platform, in one QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "ui/framework/resources.h"
#include "ui/qt/framework_images.h"

namespace {

QtMessageHandler standardHandler = nullptr;

// The offscreen platform cannot raise windows or grab the keyboard and says so each
// time; nothing else is dropped.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
  if (standardHandler)
    standardHandler(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
  standardHandler = qInstallMessageHandler(QuietHandler);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setQuitOnLastWindowClosed(false);
  // As the program's host sets it up: its windows carry the program icon.
  QApplication::setWindowIcon(zentrel::ui::qt::IconOf(zentrel::ui::kProgramIconId));
  return RUN_ALL_TESTS();
}
