// The framework's bitmaps and icons as Qt images.
#pragma once

#include <QIcon>
#include <QImage>

#include "ui/framework/device_context.h"
#include "ui/framework/resources.h"

namespace zentrel::ui::qt {

// A 24-bit bottom-up bitmap as a top-down image (a deep copy).
QImage ToImage(const DibImage& dib);
// An icon resource as an image (null image for an unknown id).
QImage IconImageOf(HICON icon);
QIcon IconOf(HICON icon);

}  // namespace zentrel::ui::qt
