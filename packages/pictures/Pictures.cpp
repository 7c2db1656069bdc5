#include "packages/pictures/Pictures.h"

#include "catalogue/Error.h"
#include "catalogue/UserFile.h"
#include "packages/pictures/BmpCodec.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <cstdlib>

namespace korvane::pictures {

namespace detail {

void refuse()
{
    throw Error(QStringLiteral("Bitmap image is not valid"));
}

bool fitsPictureLimit(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

QImage decodeWithQt(const QByteArray& data, const char* format)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    // A second guard behind the size check: 16-bit RGBA at the largest accepted size, in MiB.
    reader.setAllocationLimit(int(kMaxPictureSide * kMaxPictureSide * 8 >> 20) + 1);
    // An unknown size is refused too: the reader would allocate before it found out. Qt gives a
    // top-down BMP a negative height.
    const QSize size = reader.size();
    if (!fitsPictureLimit(size.width(), std::abs(qint64(size.height()))))
        refuse();
    QImage image = reader.read();
    if (image.isNull())
        refuse();
    return image;
}

QImage toSrgb(QImage image)
{
    const QColorSpace colourSpace = image.colorSpace();
    if (!colourSpace.isValid() || colourSpace == QColorSpace(QColorSpace::SRgb))
        return image;
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
        || image.format() == QImage::Format_MonoLSB)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.convertToColorSpace(QColorSpace::SRgb);
    return image;
}

} // namespace detail

namespace {

bool startsWith(const QByteArray& bytes, QByteArrayView magic)
{
    return bytes.size() >= magic.size() && QByteArrayView(bytes).first(magic.size()) == magic;
}

} // namespace

QImage decodePicture(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    if (bytes.size() > kMaxPictureFileBytes)
        detail::refuse();
    if (startsWith(bytes, "BM"))
        return detail::decodeBmp(bytes);
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n"))
        return detail::toSrgb(detail::decodeWithQt(bytes, "png"));
    if (startsWith(bytes, "\xFF\xD8\xFF"))
        return detail::toSrgb(detail::decodeWithQt(bytes, "jpeg"));
    detail::refuse();
}

QImage decodeStoredBitmap(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    if (!startsWith(bytes, "BM") || bytes.size() > kMaxPictureFileBytes)
        detail::refuse();
    return detail::decodeBmp(bytes);
}

QImage loadPictureFile(const QString& path, Streams streams)
{
    const QByteArray bytes = readUserFile(path, kMaxPictureFileBytes, QStringLiteral("图片文件"), streams);
    // An empty column is an empty picture, but an empty file is no picture at all.
    if (bytes.isEmpty())
        detail::refuse();
    return decodePicture(bytes);
}

} // namespace korvane::pictures
