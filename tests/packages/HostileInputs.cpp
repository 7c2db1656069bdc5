/*
 * Prepares files that a picture loader must turn away, and judges whether it gave the right
 * reason. Some are a few bytes that claim a huge picture, others sit at or just over the size
 * limit, and the rest are not regular files at all. refusedFiles() writes them and pairs each with
 * its expected reason, which refusedAsExpected() then compares with the actual message. The folder
 * must already exist and be writable, and mkfifo and /dev/zero tie this to Unix-like systems.
 */
#include "HostileInputs.h"

#include "packages/pictures/Pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <sys/stat.h>

namespace korvane::testing {

namespace {

// Also acts as a switch: a row with this reason is matched whole, other reasons as fragments.
const QString kRefusal = QStringLiteral("Bitmap image is not valid");

// A failed save is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast stops a negative char from being sign-extended into the upper 24 bits.
        crc ^= quint8(c);
        // 0 minus the lowest bit is all ones or zero, which applies the polynomial without a
        // branch: a crc of 1 becomes 0xEDB88320, a crc of 2 becomes 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

QByteArray rleBitmap(int width, int height)
{
    // 60 bytes in all: file header, info header, one palette entry and one RLE code. Fields not
    // set below stay zero.
    QByteArray bytes(14 + 40 + 4 + 2, '\0');
    char* d = bytes.data();
    d[0] = 'B';
    d[1] = 'M';
    qToLittleEndian<quint32>(quint32(bytes.size()), d + 2);
    // The pixels start at 58, right after the palette entry.
    qToLittleEndian<quint32>(14 + 40 + 4, d + 10);
    qToLittleEndian<quint32>(40, d + 14);
    qToLittleEndian<qint32>(width, d + 18);
    qToLittleEndian<qint32>(height, d + 22);
    qToLittleEndian<quint16>(1, d + 26);
    qToLittleEndian<quint16>(8, d + 28);
    qToLittleEndian<quint32>(1, d + 30); // RLE8
    qToLittleEndian<quint32>(1, d + 46); // one palette entry
    d[14 + 40 + 4 + 1] = 1; // 00 01: end of the picture
    return bytes;
}

// Unlike the two claiming helpers, this makes a complete picture. At one bit per pixel 4096 x 4096
// takes 2 MiB, but 64 MiB once expanded to 32 bits, and the uniform content compresses very well.
QByteArray monoPng(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    return encoded(image, "PNG");
}

QByteArray pngClaiming(int width, int height)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes = encoded(image, "PNG");
    qToBigEndian<quint32>(quint32(width), bytes.data() + 16);
    qToBigEndian<quint32>(quint32(height), bytes.data() + 20);
    // The checksum covers the chunk type and its 13 data bytes, 17 from offset 12, and is stored
    // at 29. It must be computed after both sizes are patched; otherwise a reader could reject the
    // checksum before it ever considers the size.
    qToBigEndian<quint32>(crc32(QByteArrayView(bytes).sliced(12, 17)), bytes.data() + 29);
    return bytes;
}

QByteArray jpegClaiming(int width, int height)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes = encoded(image, "JPEG");
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    EXPECT_GT(frame, 0);
    // In the frame header, marker, length and precision take five bytes, then height comes before
    // width. Both are 16-bit, so sizes above 65535 would be cut off.
    qToBigEndian<quint16>(quint16(height), bytes.data() + frame + 5);
    qToBigEndian<quint16>(quint16(width), bytes.data() + frame + 7);
    return bytes;
}

std::vector<RefusedFile> refusedFiles(const QString& folder)
{
    const QDir dir(folder);
    const QString fifo = dir.filePath(QStringLiteral("pipe.bmp"));
    // mkfifo fails if the name is taken, so the folder has to be fresh for each call.
    EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString subfolder = dir.filePath(QStringLiteral("folder.bmp"));
    EXPECT_TRUE(dir.mkpath(subfolder));
    // The file is closed when the lambda returns, so its content is on hand before the path is
    // used.
    const auto written = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    };
    // Growing an empty file by resize() avoids writing the zeros, and on file systems with sparse
    // files it takes hardly any disk space.
    const auto sparse = [&](const char* name, qint64 size) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        return file.fileName();
    };

    // The two files around the limit expect different reasons: at the limit the content is
    // refused, one byte more is refused for its length.
    return {
        {"RLE of 8192 x 4096 in a few bytes", written("huge-rle.bmp", rleBitmap(8192, 4096)), kRefusal},
        {"one-bit PNG of 4096 x 4096", written("huge.png", monoPng(4096, 4096)), kRefusal},
        {"JPEG claiming 5000 x 5000", written("huge.jpg", jpegClaiming(5000, 5000)), kRefusal},
        {"empty file", written("empty.bmp", {}), kRefusal},
        {"zeros up to the size limit", sparse("zeros.bmp", pictures::kMaxPictureFileBytes), kRefusal},
        {"one byte over the size limit", sparse("too-long.bmp", pictures::kMaxPictureFileBytes + 1),
            QStringLiteral("超过上限（33 MiB）")},
        {"device", QStringLiteral("/dev/zero"), QStringLiteral("是设备，不是普通文件")},
        {"FIFO", fifo, QStringLiteral("是命名管道（FIFO），不是普通文件")},
        {"folder", subfolder, QStringLiteral("是文件夹，不是普通文件")},
    };
}

::testing::AssertionResult refusedAsExpected(const QString& message, const RefusedFile& file)
{
    // The general refusal has to be the entire message. A specific reason may be part of a longer
    // text, but that text must also name the file, with the platform's separators.
    const bool matches = file.reason == kRefusal
                             ? message == kRefusal
                             : message.contains(file.reason) && message.contains(QDir::toNativeSeparators(file.path));
    if (matches)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "message: " << message.toStdString();
}

} // namespace korvane::testing
