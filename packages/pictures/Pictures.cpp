#include "packages/pictures/Pictures.h"
#include "packages/pictures/BmpCodec.h"

#include "catalogue/Error.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace korvane::pictures {

namespace detail {

void refuse()
{
    throw Error(QStringLiteral("Bitmap image is not valid"));
}

bool fitsPictureLimit(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= kMaxPictureBytes / 4 / height;
}

QImage decodeWithQt(const QByteArray& data, const char* format)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && !fitsPictureLimit(size.width(), size.height()))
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

// Files larger than any picture we accept could be are not read into memory at all.
constexpr qint64 kMaxPictureFileBytes = 2 * detail::kMaxPictureBytes;

} // namespace

QImage decodePicture(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    if (startsWith(bytes, "BM"))
        return detail::decodeBmp(bytes);
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n"))
        return detail::toSrgb(detail::decodeWithQt(bytes, "png"));
    if (startsWith(bytes, "\xFF\xD8\xFF"))
        return detail::toSrgb(detail::decodeWithQt(bytes, "jpeg"));
    detail::refuse();
}

QImage loadPictureFile(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("The picture file \"%1\" does not exist").arg(shown));
    if (info.isDir())
        throw Error(QStringLiteral("\"%1\" is a folder, not a picture file").arg(shown));
    if (info.size() > kMaxPictureFileBytes)
        throw Error(QStringLiteral("The picture file \"%1\" is too large").arg(shown));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The picture file \"%1\" cannot be opened: %2").arg(shown, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("The picture file \"%1\" cannot be read: %2").arg(shown, file.errorString()));
    return decodePicture(bytes);
}

QImage decodeStoredBitmap(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    if (!startsWith(bytes, "BM"))
        detail::refuse();
    return detail::decodeBmp(bytes);
}

} // namespace korvane::pictures
