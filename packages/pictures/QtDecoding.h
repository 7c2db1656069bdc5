#pragma once

#include <QByteArray>
#include <QImage>

namespace korvane::pictures::detail {

// Decodes with one of Qt's readers ("bmp", "png", "jpeg"), checking the announced size before it
// allocates, and what Qt's decoders would not check themselves: a PNG's chunks whole, a JPEG's
// number of scans. A picture a decoder warns about is refused, not half decoded.
QImage decodeWithQt(const QByteArray& data, const char* format);

} // namespace korvane::pictures::detail
