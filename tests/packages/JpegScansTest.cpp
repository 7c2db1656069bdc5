#include "QtPrinters.h"
#include "core/Error.h"
#include "packages/pictures/Pictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

using namespace korvane;

namespace {

const QString kRefusal = QStringLiteral("Bitmap image is not valid");

QString outcomeOf(const std::function<QImage()>& decode)
{
    try {
        const QImage image = decode();
        return QStringLiteral("loaded %1x%2").arg(image.width()).arg(image.height());
    } catch (const Error& error) {
        return error.message();
    }
}

// A grey progressive JPEG as Qt writes it: a handful of scans, the last AC table defined for component 1.
QByteArray progressiveJpeg(int side)
{
    QImage picture(side, side, QImage::Format_Grayscale8);
    picture.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(picture));
    return bytes;
}

// A refinement scan of component 1 over every AC coefficient, without coded data: a few bytes that make
// the decoder visit every block of the picture once more.
QByteArray emptyScans(int count)
{
    return QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x10", 10).repeated(count);
}

QByteArray withoutEnd(const QByteArray& jpeg)
{
    EXPECT_TRUE(jpeg.endsWith("\xFF\xD9"));
    return jpeg.chopped(2);
}

// A comment segment right after SOI.
QByteArray withComment(const QByteArray& jpeg, const QByteArray& comment)
{
    QByteArray segment("\xFF\xFE\0\0", 4);
    segment += comment;
    qToBigEndian<quint16>(quint16(segment.size() - 2), segment.data() + 2);
    return jpeg.first(2) + segment + jpeg.sliced(2);
}

// A BMP that holds the JPEG as its pixels (compression 4).
QByteArray insideBmp(const QByteArray& jpeg, int side)
{
    QByteArray bmp(14 + 40, '\0');
    char* d = bmp.data();
    d[0] = 'B';
    d[1] = 'M';
    qToLittleEndian<quint32>(quint32(bmp.size() + jpeg.size()), d + 2);
    qToLittleEndian<quint32>(14 + 40, d + 10);
    qToLittleEndian<quint32>(40, d + 14);
    qToLittleEndian<qint32>(side, d + 18);
    qToLittleEndian<qint32>(side, d + 22);
    qToLittleEndian<quint16>(1, d + 26);
    qToLittleEndian<quint32>(4, d + 30);
    qToLittleEndian<quint32>(quint32(jpeg.size()), d + 34);
    return bmp + jpeg;
}

// Each scan of a progressive JPEG is decoded over the whole picture, so a file of a few bytes a scan
// would keep the window busy for minutes: a JPEG of more scans than any encoder writes is refused,
// and only real scans count.
TEST(JpegScans, RefusesThousandsOfScansAndCountsOnlyRealOnes)
{
    const int side = 64;
    const QByteArray jpeg = progressiveJpeg(side);
    const QString loaded = QStringLiteral("loaded %1x%1").arg(side);
    const struct
    {
        const char* what;
        QByteArray bytes;
        QString outcome;
    } cases[] = {
        {"as Qt writes it", jpeg, loaded},
        {"5000 more scans", withoutEnd(jpeg) + emptyScans(5000) + "\xFF\xD9", kRefusal},
        {"5000 more scans and no end", withoutEnd(jpeg) + emptyScans(5000), kRefusal},
        {"scan markers inside a comment", withComment(jpeg, emptyScans(1000)), loaded},
        {"scan markers after the end", jpeg + emptyScans(1000), loaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcomeOf([&] { return pictures::decodePicture(c.bytes); }), c.outcome);
        EXPECT_EQ(outcomeOf([&] { return pictures::decodeStoredBitmap(insideBmp(c.bytes, side)); }), c.outcome);
    }
}

} // namespace
