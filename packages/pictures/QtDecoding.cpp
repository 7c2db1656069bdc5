#include "packages/pictures/QtDecoding.h"

#include "packages/pictures/DecoderMessages.h"
#include "packages/pictures/JpegScans.h"
#include "packages/pictures/Pictures.h"
#include "packages/pictures/Refusal.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <array>
#include <cstdlib>

namespace korvane::pictures::detail {

namespace {

quint32 pngCrc(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes)
        crc = table[(crc ^ quint8(c)) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

// libpng writes what it cannot read past ("Read Error" at the end of a cut file, a checksum that
// does not match) straight to stderr, beside Qt's message handler. So a PNG is read by Qt only
// once its chunks are whole: IHDR first, every critical chunk's checksum right, up to IEND.
// Ancillary chunks libpng checks and drops by itself, with a warning Qt passes on.
bool pngChunksWhole(QByteArrayView bytes)
{
    qsizetype at = 8;
    bool first = true;
    while (bytes.size() - at >= 12) {
        const quint32 length = qFromBigEndian<quint32>(bytes.data() + at);
        if (length > quint32(bytes.size() - at - 12))
            return false;
        const QByteArrayView typeAndData = bytes.sliced(at + 4, 4 + qsizetype(length));
        const QByteArrayView type = typeAndData.first(4);
        if (first && type != "IHDR")
            return false;
        first = false;
        const bool critical = (type[0] & 0x20) == 0;
        if (critical && pngCrc(typeAndData) != qFromBigEndian<quint32>(bytes.data() + at + 8 + length))
            return false;
        if (type == "IEND")
            return true;
        at += 12 + qsizetype(length);
    }
    return false;
}

} // namespace

QImage decodeWithQt(const QByteArray& data, const char* format)
{
    if (qstrcmp(format, "png") == 0 && !pngChunksWhole(data))
        refuse();
    if (qstrcmp(format, "jpeg") == 0 && !hasAtMostJpegScans(data, kMaxJpegScans))
        refuse();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    // A second guard behind the size check: 16-bit RGBA at the largest accepted size, in MiB.
    reader.setAllocationLimit(int(kMaxPictureSide * kMaxPictureSide * 8 >> 20) + 1);
    const DecoderMessages messages;
    // An unknown size is refused too: the reader would allocate before it found out. Qt gives a
    // top-down BMP a negative height.
    const QSize size = reader.size();
    if (!fitsPictureLimit(size.width(), std::abs(qint64(size.height()))))
        refuse();
    QImage image = reader.read();
    // A decoder that met missing or corrupt data fills the rest in (libjpeg with grey) and warns.
    if (image.isNull() || messages.pictureBroken())
        refuse();
    return image;
}

} // namespace korvane::pictures::detail
