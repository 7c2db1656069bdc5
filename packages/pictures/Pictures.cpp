/*
 * Picks a decoder by the first bytes: BMP goes to decodeBmp, PNG and JPEG to Qt's readers and then
 * through toSrgb. Empty bytes give a null image, while oversized or unrecognised ones end in
 * refuse(), which throws. loadPictureFile reads the file and then shares decodePicture.
 */
#include "packages/pictures/Pictures.h"

#include "core/UserFile.h"
#include "packages/pictures/BmpCodec.h"
#include "packages/pictures/QtDecoding.h"
#include "packages/pictures/Refusal.h"
#include "packages/pictures/Srgb.h"

#include <QCoreApplication>

namespace korvane::pictures {

namespace {

bool startsWith(const QByteArray& bytes, QByteArrayView magic)
{
    // The size is tested first because first() needs that many bytes: a lone "B" is simply no
    // match for "BM".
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
    // PNG and JPEG bytes, which decodePicture takes, are refused here.
    if (!startsWith(bytes, "BM") || bytes.size() > kMaxPictureFileBytes)
        detail::refuse();
    return detail::decodeBmp(bytes);
}

QImage loadPictureFile(const QString& path, Streams streams)
{
    const QByteArray bytes = readUserFile(
        path, kMaxPictureFileBytes, QCoreApplication::translate("korvane::pictures", "图片文件"), streams);
    // An empty column is an empty picture, but an empty file is no picture at all.
    if (bytes.isEmpty())
        detail::refuse();
    return decodePicture(bytes);
}

} // namespace korvane::pictures
