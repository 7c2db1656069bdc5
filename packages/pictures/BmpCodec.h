#pragma once

#include "packages/pictures/Pictures.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QRgb>
#include <array>

namespace korvane::pictures::detail {

[[noreturn]] void refuse();

// True when neither side is empty nor longer than kMaxPictureSide.
bool fitsPictureLimit(qint64 width, qint64 height);

// Decodes with one of Qt's readers ("bmp", "png", "jpeg"), checking the announced size before it allocates.
QImage decodeWithQt(const QByteArray& data, const char* format);

// A progressive JPEG is decoded scan by scan, each over the whole picture: a file of a few bytes a scan
// keeps the decoder busy for minutes. Real encoders write about ten scans.
inline constexpr int kMaxJpegScans = 500;
bool hasAtMostJpegScans(QByteArrayView jpeg, int limit);

// Converts a picture carrying a colour space other than sRGB into sRGB.
QImage toSrgb(QImage image);

QImage decodeBmp(const QByteArray& bytes);

struct BmpLayout
{
    int width = 0;
    int height = 0; // negative for rows stored top-down
    int bitsPerPixel = 0;
    bool bitFields = false;
    std::array<quint32, 4> masks {}; // red, green, blue, alpha
    QList<QRgb> palette;
};

// A BMP file with a BITMAPV4HEADER around rows already laid out as BMP rows.
QByteArray writeBmp(const BmpLayout& layout, QByteArrayView rows);

} // namespace korvane::pictures::detail
