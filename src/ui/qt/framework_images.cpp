/*
 * Copies the framework's pixel data into images Qt owns, turning bottom-up blue-green-red rows
 * into top-down RGB and taking icon pixels in the order they are stored. Missing, empty or too
 * short data gives a null image, and from that a null icon.
 */
#include "ui/qt/framework_images.h"

#include <QPixmap>

namespace zentrel::ui::qt {

QImage ToImage(const DibImage& dib) {
  if (dib.width <= 0 || dib.height <= 0) return {};
  const size_t stride = dib.RowStride();
  if (dib.pixels.size() < stride * static_cast<size_t>(dib.height)) return {};
  QImage image(dib.width, dib.height, QImage::Format_RGB888);
  // With a height of 3, y = 0 reads stored row 2 and y = 2 reads row 0. Source and target pad
  // their rows separately, so each row's start is looked up anew.
  for (int y = 0; y < dib.height; ++y) {
    // Rows are stored bottom row first, each pixel blue-green-red.
    const uint8_t* source = dib.pixels.data() + stride * static_cast<size_t>(dib.height - 1 - y);
    uchar* target = image.scanLine(y);
    for (int x = 0; x < dib.width; ++x) {
      target[3 * x] = source[3 * x + 2];
      target[3 * x + 1] = source[3 * x + 1];
      target[3 * x + 2] = source[3 * x];
    }
  }
  return image;
}

QImage IconImageOf(HICON icon) {
  const IconImage* source = LoadIconResource(icon);
  if (!source || source->width <= 0 || source->height <= 0 ||
      source->argb.size() < static_cast<size_t>(source->width) * static_cast<size_t>(source->height))
    return {};
  QImage image(source->width, source->height, QImage::Format_ARGB32);
  for (int y = 0; y < source->height; ++y)
    for (int x = 0; x < source->width; ++x)
      image.setPixel(x, y, source->argb[static_cast<size_t>(y) * static_cast<size_t>(source->width) +
                                        static_cast<size_t>(x)]);
  return image;
}

QIcon IconOf(HICON icon) {
  const QImage image = IconImageOf(icon);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace zentrel::ui::qt
