/*
 * Loads the BMP suite's files and reference pictures, makes test bitmaps and measures how far two
 * pictures differ. Paths into the suite start from bmpSuiteDir, and readFile brings in the bytes
 * for readPam, for referenceMap and for the shipped footprint. A file that cannot be opened
 * throws, while malformed content gives a null image, an invalid size or a skipped line.
 */
#include "ReferenceImage.h"

#include "Fixtures.h"
#include "packages/pictures/Pictures.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace korvane::testing {

QString bmpSuiteDir()
{
    return korvane::test::fixtureFolder("bmp") + QLatin1Char('/');
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QImage readPam(const QString& path)
{
    const QByteArray data = readFile(path);
    const QByteArray endMark = "ENDHDR\n";
    // The samples begin right after this mark. Only the part before it is split into lines, since
    // a sample byte may equal a newline.
    const qsizetype headerEnd = data.indexOf(endMark);
    if (!data.startsWith("P7\n") || headerEnd < 0)
        return {};
    int width = 0, height = 0, depth = 0, maxValue = 0;
    for (const QByteArray& line : data.left(headerEnd).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 2)
            continue;
        if (words[0] == "WIDTH")
            width = words[1].toInt();
        else if (words[0] == "HEIGHT")
            height = words[1].toInt();
        else if (words[0] == "DEPTH")
            depth = words[1].toInt();
        else if (words[0] == "MAXVAL")
            maxValue = words[1].toInt();
    }
    const int sampleBytes = maxValue > 255 ? 2 : 1;
    const auto* samples = reinterpret_cast<const uchar*>(data.constData() + headerEnd + endMark.size());
    // A key missing from the header has left its value at 0 and is refused here, as are too few
    // samples; bytes beyond the last sample are ignored.
    if (depth != 4 || width <= 0 || height <= 0 || maxValue <= 0
        || data.size() - headerEnd - endMark.size() < qsizetype(width) * height * 4 * sampleBytes)
        return {};

    QImage image(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            quint16 channel[4];
            for (int c = 0; c < 4; ++c) {
                const uchar* s = samples + ((qsizetype(y) * width + x) * 4 + c) * sampleBytes;
                const uint value = sampleBytes == 2 ? qFromBigEndian<quint16>(s) : *s;
                // Scales to 16 bits with rounding: 128 of 255 gives (8388480 + 127) / 255 = 32896.
                // The largest sum, 65535 * 65535 + 32767, still fits 32 unsigned bits.
                channel[c] = quint16((value * 65535 + maxValue / 2) / maxValue);
            }
            line[x] = QRgba64::fromRgba64(channel[0], channel[1], channel[2], channel[3]);
        }
    }
    return image;
}

QMap<QString, QStringList> referenceMap()
{
    QMap<QString, QStringList> map;
    for (const QByteArray& line : readFile(bmpSuiteDir() + "reference/MAP.tsv").split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = QString::fromUtf8(line).split('\t');
        // A later line for the same file replaces the earlier one.
        if (fields.size() == 2)
            map.insert(fields[0], fields[1].split(' ', Qt::SkipEmptyParts));
    }
    return map;
}

QSize declaredSize(const QByteArray& bmp)
{
    const auto* d = reinterpret_cast<const uchar*>(bmp.constData());
    // 14 bytes of file header and the 12 of the shortest info header; neither branch below reads
    // past them.
    if (bmp.size() < 26)
        return {};
    if (qFromLittleEndian<quint32>(d + 14) == 12)
        return QSize(qFromLittleEndian<quint16>(d + 18), qFromLittleEndian<quint16>(d + 20));
    // A negative height marks rows stored top-down, so only its magnitude is the size.
    return QSize(qFromLittleEndian<qint32>(d + 18), std::abs(qFromLittleEndian<qint32>(d + 22)));
}

namespace {

int to8(quint16 value)
{
    // Rounds to nearest, undoing readPam's scaling: 32896 comes back as 128.
    return (value * 255 + 32767) / 65535;
}

} // namespace

int maxChannelDifference(const QImage& decoded, const QImage& reference)
{
    // One more than two 8-bit channels can differ, so no tolerance up to 255 accepts a wrong size.
    if (decoded.size() != reference.size())
        return 256;
    const QImage a = decoded.convertToFormat(QImage::Format_RGBA64);
    const QImage b = reference.convertToFormat(QImage::Format_RGBA64);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgba64*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgba64*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (to8(p[x].alpha()) == 0 && to8(q[x].alpha()) == 0)
                continue;
            worst = std::max(
                {worst, std::abs(to8(p[x].red()) - to8(q[x].red())), std::abs(to8(p[x].green()) - to8(q[x].green())),
                    std::abs(to8(p[x].blue()) - to8(q[x].blue())), std::abs(to8(p[x].alpha()) - to8(q[x].alpha()))});
        }
    }
    return worst;
}

// Needs a complete, uncompressed bottom-up bitmap with 32-bit sizes in its header: nothing is
// checked here.
QByteArray toTopDown(const QByteArray& bmp)
{
    const auto* d = reinterpret_cast<const uchar*>(bmp.constData());
    const quint32 pixelOffset = qFromLittleEndian<quint32>(d + 10);
    const qint32 width = qFromLittleEndian<qint32>(d + 18);
    const qint32 height = qFromLittleEndian<qint32>(d + 22);
    const int bits = qFromLittleEndian<quint16>(d + 28);
    // Rows are padded to 4 bytes: 37 pixels of 24 bits are 888 bits, (888 + 31) / 32 = 28 words,
    // 112 bytes.
    const qsizetype stride = (qsizetype(width) * bits + 31) / 32 * 4;

    QByteArray out = bmp;
    qToLittleEndian<qint32>(-height, out.data() + 22);
    // Rows are read from the untouched input, so none is overwritten before it is copied. The
    // palette and headers stay in place.
    for (qint32 row = 0; row < height; ++row)
        std::copy_n(bmp.constData() + pixelOffset + row * stride, stride,
            out.data() + pixelOffset + (height - 1 - row) * stride);
    return out;
}

QImage samplePicture(QImage::Format format)
{
    // At 37 pixels, rows of 1, 8 and 24 bits all need padding. The colour ramps peak at 36 * 7 =
    // 252 and 22 * 11 = 242, within a channel.
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) % 256, 255));
    }
    image.setPixel(0, 0, qRgba(200, 100, 50, 0));
    image.setPixel(1, 0, qRgba(10, 20, 30, 128));
    image.setPixel(2, 0, qRgba(0, 0, 0, 1));
    return image.convertToFormat(format);
}

std::vector<OwnBitmap> ownBitmaps()
{
    const QImage opaque = samplePicture(QImage::Format_RGB32);
    return {
        {"rgb24", pictures::encodeBitmap(opaque)},
        {"pal8", pictures::encodeBitmap(opaque.convertToFormat(QImage::Format_Indexed8))},
        {"mono", pictures::encodeBitmap(opaque.convertToFormat(QImage::Format_Mono))},
        {"argb32_bitfields", pictures::encodeBitmap(samplePicture(QImage::Format_ARGB32))},
        {"footprint_pal4", readFile(QStringLiteral(KORVANE_SOURCE_DIR "/packages/footprints/bmp/SOT-23.bmp"))},
    };
}

} // namespace korvane::testing
