// The floor of the time to the main window: the least a Qt program does to show one
// window, built by the same tool chain as the updater. It paints an empty window once
// and ends at that first paint, as the updater does under ZENTREL_EXIT_WHEN_SHOWN=1.
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class FirstPaint : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.end();
    std::fputs("minimal window shown\n", stderr);
    std::fflush(stderr);
    std::_Exit(0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  FirstPaint window;
  window.resize(480, 360);
  window.setWindowTitle("floor");
  window.show();
  return application.exec();
}
