#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QRgb>
#include <array>

// The BMP reader (BmpReader.cpp) and writer (BmpWriter.cpp).
namespace korvane::pictures::detail {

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
