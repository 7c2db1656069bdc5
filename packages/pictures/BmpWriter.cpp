/*
 * Writes images as BMP files. encodeBitmap() sends pictures with alpha through encodeWithAlpha()
 * and writeBmp(), and leaves opaque ones to Qt. The BMP reader also uses writeBmp() to put a fresh
 * header before stored rows, so a change to its layout affects decoding too.
 */
#include "core/Error.h"
#include "packages/pictures/BmpCodec.h"
#include "packages/pictures/Pictures.h"
#include "packages/pictures/Refusal.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QtEndian>

namespace korvane::pictures {

namespace detail {

namespace {

void appendU16(QByteArray& out, quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void appendU32(QByteArray& out, quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

constexpr quint32 kV4HeaderSize = 108;
constexpr quint32 kBiRgb = 0;
constexpr quint32 kBiBitFields = 3;
constexpr quint32 kLcsSrgb = 0x73524742; // 'sRGB'
constexpr qint32 kPixelsPerMetre = 2835; // 72 dpi

} // namespace

// The fields must be appended in exactly this order, as they add up to the 14 and 108 bytes
// assumed by pixelOffset. The rows must already be padded and in the order the height's sign
// states.
QByteArray writeBmp(const BmpLayout& layout, QByteArrayView rows)
{
    // With 256 colours the pixels start at 14 + 108 + 1024 = 1146.
    const quint32 pixelOffset = 14 + kV4HeaderSize + quint32(layout.palette.size()) * 4;
    QByteArray out;
    out.reserve(qsizetype(pixelOffset) + rows.size());

    out.append("BM", 2);
    appendU32(out, pixelOffset + quint32(rows.size()));
    appendU16(out, 0);
    appendU16(out, 0);
    appendU32(out, pixelOffset);

    appendU32(out, kV4HeaderSize);
    appendU32(out, quint32(layout.width));
    // The cast keeps the bits of a negative height, so top-down rows stay marked as such.
    appendU32(out, quint32(layout.height));
    appendU16(out, 1);
    appendU16(out, quint16(layout.bitsPerPixel));
    appendU32(out, layout.bitFields ? kBiBitFields : kBiRgb);
    appendU32(out, quint32(rows.size()));
    appendU32(out, quint32(kPixelsPerMetre));
    appendU32(out, quint32(kPixelsPerMetre));
    appendU32(out, quint32(layout.palette.size()));
    appendU32(out, 0);
    // The V4 header has room for four masks in any case, so they are written as 0 when unused.
    for (quint32 mask : layout.masks)
        appendU32(out, layout.bitFields ? mask : 0);
    appendU32(out, kLcsSrgb);
    out.append(36 + 12, '\0'); // colour end points and gammas, unused with sRGB

    // Palette entries are stored as blue, green, red and a zero byte.
    for (QRgb colour : layout.palette) {
        out.append(char(qBlue(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qRed(colour)));
        out.append('\0');
    }
    out.append(rows.data(), rows.size());
    return out;
}

} // namespace detail

namespace {

// Qt's BMP writer drops the alpha channel, so pictures with alpha are written here as 32-bit bit fields.
QByteArray encodeWithAlpha(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    const int height = argb.height();

    QByteArray rows;
    rows.resize(qsizetype(width) * height * 4);
    auto* out = reinterpret_cast<uchar*>(rows.data());
    // The height is written as positive, so the bottom row has to come first. At 4 bytes a pixel
    // the rows need no padding.
    for (int y = height - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            qToLittleEndian<quint32>(line[x], out);
            out += 4;
        }
    }

    detail::BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitsPerPixel = 32;
    layout.bitFields = true;
    // These masks match QRgb's 0xAARRGGBB, so each pixel is stored unchanged as a little-endian
    // number.
    layout.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    return detail::writeBmp(layout, rows);
}

} // namespace

QByteArray encodeBitmap(const QImage& image)
{
    // A null image gives an empty array rather than an error.
    if (image.isNull())
        return {};
    if (!detail::fitsPictureLimit(image.width(), image.height()))
        detail::refuse();
    if (image.hasAlphaChannel())
        return encodeWithAlpha(image);

    QImage opaque = image;
    // These formats go to Qt as they are, which keeps palettes intact; other opaque formats become
    // RGB32 first.
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_RGB32:
        break;
    default:
        opaque = image.convertToFormat(QImage::Format_RGB32);
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!opaque.save(&buffer, "BMP"))
        throw Error(QCoreApplication::translate("korvane::pictures", "图片无法写成 BMP 位图"));
    return bytes;
}

} // namespace korvane::pictures
