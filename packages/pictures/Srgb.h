#pragma once

#include <QImage>

namespace korvane::pictures::detail {

// Converts a picture carrying a colour space other than sRGB into sRGB.
QImage toSrgb(QImage image);

} // namespace korvane::pictures::detail
