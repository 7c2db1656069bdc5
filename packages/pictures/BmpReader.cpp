/*
 * Turns the bytes of a BMP file into an image for toSrgb(). readHeader() reduces the header
 * variants to one Header whose values have been checked against the file's length, and the
 * decoders for plain rows and bit fields then index the file without checking again. A new layout
 * therefore needs its limits tested in readHeader(). decodePixels() picks a decoder by
 * compression, bit depth and masks. RLE differs, because its length is known only once the stream
 * is walked, so decodeRle() does its own bounds checks. decodeBmp() runs these steps in order and
 * attaches an embedded colour profile last.
 */
#include "packages/pictures/BmpCodec.h"
#include "packages/pictures/QtDecoding.h"
#include "packages/pictures/Refusal.h"
#include "packages/pictures/Srgb.h"

#include <QColorSpace>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <vector>

// Qt's BMP reader decodes the common layouts well but trusts the header too much and gets several
// layouts wrong. Every header is therefore checked here first. Pixels Qt decodes correctly (1, 4, 8, 24
// and 32 bits, 32-bit bit fields of whole bytes) are handed to it behind a header written by us;
// the rest (2 bits, 16 bits, other bit fields, RLE) is decoded here.
namespace korvane::pictures::detail {

namespace {

enum class Compression { None, Rle8, Rle4, BitFields, Jpeg, Png };

// Holds settled values rather than raw fields: height is positive with the direction in topDown,
// plain 16-bit pictures appear as BitFields, and a pixelOffset of 0 has been replaced by the place
// where the tables end.
struct Header
{
    // Sizes and offsets are 64 bits wide, so negating the lowest 32-bit height or multiplying a
    // stride by the height does not overflow.
    qint64 width = 0;
    qint64 height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    Compression compression = Compression::None;
    std::array<quint32, 4> masks {}; // red, green, blue, alpha
    QList<QRgb> palette; // always 2^bits entries for indexed pictures
    qint64 pixelOffset = 0;
    // Computed from the dimensions for uncompressed rows, the rest of the file for RLE, and the
    // header's own value for JPEG and PNG unless that is 0.
    qint64 pixelBytes = 0;
    QByteArray iccProfile;
};

// A view that owns nothing: the QByteArray must outlive it and stay unchanged. Only has() checks
// bounds, so each read through at(), u16(), u32() or i32() needs an earlier check that covers it.
class Bytes
{
public:
    explicit Bytes(const QByteArray& bytes)
        : m_data(reinterpret_cast<const uchar*>(bytes.constData()))
        , m_size(bytes.size())
    { }

    qint64 size() const { return m_size; }
    const uchar* at(qint64 offset) const { return m_data + offset; }
    // Subtracting the length from the size, rather than adding it to the offset, avoids overflow.
    // With 100 bytes, offset 96 and length 4 pass as 96 <= 96, while length 5 fails as 96 <= 95.
    bool has(qint64 offset, qint64 length) const { return offset >= 0 && length >= 0 && offset <= m_size - length; }
    quint16 u16(qint64 offset) const { return qFromLittleEndian<quint16>(m_data + offset); }
    quint32 u32(qint64 offset) const { return qFromLittleEndian<quint32>(m_data + offset); }
    qint32 i32(qint64 offset) const { return qFromLittleEndian<qint32>(m_data + offset); }

private:
    const uchar* m_data;
    qint64 m_size;
};

constexpr qint64 kFileHeaderSize = 14;
constexpr quint32 kProfileEmbedded = 0x4D424544; // 'MBED'

bool isWindowsHeaderSize(quint32 size)
{
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// OS/2 2.x headers may be cut short after 16 bytes; the fields left out are zero.
bool isOs2HeaderSize(quint32 size)
{
    // Sizes 40, 52 and 56 also fit this range and step, so they are excluded here and read as
    // Windows headers; 48 and 64 count as OS/2.
    return size == 12 || (size >= 16 && size <= 64 && size % 4 == 0 && !isWindowsHeaderSize(size));
}

int maskWidth(quint32 mask)
{
    return mask ? std::popcount(mask) : 0;
}

// A zero mask means the channel is absent. The others must each be one unbroken run of bits, lie
// within the pixel and share no bit with another mask; Channel relies on the unbroken run when it
// scales.
bool masksAreValid(const std::array<quint32, 4>& masks, int bitsPerPixel)
{
    // Shifting a 32-bit value by 32 is undefined in C++, so the full mask is written out.
    const quint32 usable = bitsPerPixel == 32 ? 0xFFFFFFFFu : (1u << bitsPerPixel) - 1;
    quint32 seen = 0;
    for (quint32 mask : masks) {
        if (mask == 0)
            continue;
        const quint32 shifted = mask >> std::countr_zero(mask);
        // A run of ones shares no bit with itself plus one: 0x03E0 shifts down to 0x1F, and 0x1F &
        // 0x20 is 0. A gap shows up, as in 0x05 & 0x06, which is 4. A full 32-bit mask wraps to 0
        // and passes.
        if ((shifted & (shifted + 1)) != 0 || (mask & ~usable) != 0 || (mask & seen) != 0)
            return false;
        seen |= mask;
    }
    // An alpha mask alone is not enough; at least one colour must be present.
    return (masks[0] | masks[1] | masks[2]) != 0;
}

qint64 rowStride(qint64 width, int bitsPerPixel)
{
    // Rows are padded to whole groups of 4 bytes. Five pixels of 24 bits need 15 bytes: (120 + 31)
    // / 32 * 4 gives 16.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// The order matters: the header size decides which fields exist, the compression decides whether
// masks follow the header, and only then is the start of the palette known. The pixel offset is
// checked last against the end of the masks.
Header readHeader(const Bytes& in)
{
    Header h;
    // The file header and the 4-byte size field behind it must be there before the size can be
    // read.
    if (!in.has(0, kFileHeaderSize + 4))
        refuse();
    const quint32 infoSize = in.u32(kFileHeaderSize);
    const bool os2 = isOs2HeaderSize(infoSize);
    if (!os2 && !isWindowsHeaderSize(infoSize))
        refuse();
    if (!in.has(kFileHeaderSize, infoSize))
        refuse();
    const qint64 info = kFileHeaderSize;
    // Fields beyond the header's stated size read as 0. A 16-byte OS/2 header thus counts as
    // uncompressed with a full palette, and a 52-byte header gets no alpha mask.
    auto field = [&](qint64 offset) { return offset + 4 <= infoSize ? in.u32(info + offset) : 0u; };

    int planes = 0;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
    if (infoSize == 12) {
        // The 12-byte header stores unsigned 16-bit dimensions, so its rows are never top-down.
        h.width = in.u16(info + 4);
        h.height = in.u16(info + 6);
        planes = in.u16(info + 8);
        h.bitsPerPixel = in.u16(info + 10);
    } else {
        h.width = in.i32(info + 4);
        const qint64 height = in.i32(info + 8);
        h.topDown = height < 0;
        h.height = h.topDown ? -height : height;
        // These two fields end at byte 16, the shortest header that reaches this branch, so they
        // need no field().
        planes = in.u16(info + 12);
        h.bitsPerPixel = in.u16(info + 14);
        compression = field(16);
        h.pixelBytes = field(20);
        coloursUsed = field(32);
    }
    if (planes != 1 || !fitsPictureLimit(h.width, h.height))
        refuse();

    // OS/2 uses 3 and 4 for Huffman and RLE24, which we do not read.
    if (os2 && compression > 2)
        refuse();
    switch (compression) {
    case 0:
        h.compression = Compression::None;
        break;
    case 1:
        h.compression = Compression::Rle8;
        break;
    case 2:
        h.compression = Compression::Rle4;
        break;
    case 3:
        h.compression = Compression::BitFields;
        break;
    case 4:
        h.compression = Compression::Jpeg;
        break;
    case 5:
        h.compression = Compression::Png;
        break;
    case 6:
        h.compression = Compression::BitFields;
        break;
    default:
        refuse();
    }

    const int bits = h.bitsPerPixel;
    switch (h.compression) {
    case Compression::None:
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            refuse();
        break;
    case Compression::Rle8:
    case Compression::Rle4:
        // Each RLE kind has one valid depth. Top-down is refused because decodeRle() places rows
        // from the bottom up.
        if (bits != (h.compression == Compression::Rle8 ? 8 : 4) || h.topDown)
            refuse();
        break;
    case Compression::BitFields:
        if (bits != 16 && bits != 32)
            refuse();
        break;
    case Compression::Jpeg:
    case Compression::Png:
        break;
    }

    qint64 tableOffset = info + infoSize;
    if (h.compression == Compression::BitFields) {
        if (infoSize >= 52) {
            h.masks = {field(40), field(44), field(48), field(52)};
        } else {
            // A 40-byte header has no room for masks, so they follow it: three for compression 3,
            // and a fourth for alpha with 6. tableOffset then moves past them.
            const int count = compression == 6 ? 4 : 3;
            if (!in.has(tableOffset, qint64(4) * count))
                refuse();
            for (int i = 0; i < count; ++i)
                h.masks[i] = in.u32(tableOffset + qint64(4) * i);
            tableOffset += qint64(4) * count;
        }
    } else if (h.compression == Compression::None && bits == 16) {
        // Plain 16-bit pixels hold 5 bits each of red, green and blue. Giving them masks here lets
        // decodeBitFields() handle them like the rest.
        h.compression = Compression::BitFields;
        h.masks = {0x7C00u, 0x03E0u, 0x001Fu, 0};
    }
    if (h.compression == Compression::BitFields && !masksAreValid(h.masks, bits))
        refuse();

    h.pixelOffset = in.u32(10);
    const bool indexed = bits <= 8 && h.compression != Compression::Jpeg && h.compression != Compression::Png;
    if (indexed) {
        const int entrySize = infoSize == 12 ? 3 : 4;
        const qint64 maxColours = qint64(1) << bits;
        // A count of 0, or one too large for the depth, means the full palette. The pixel offset
        // can lower it further: at 8 bits with the table at 54 and pixels at 118, (118 - 54) / 4
        // leaves 16 entries.
        qint64 count = coloursUsed != 0 && coloursUsed < maxColours ? coloursUsed : maxColours;
        // A palette shorter than the header says ends where the pixels start.
        if (h.pixelOffset >= tableOffset)
            count = std::min(count, (h.pixelOffset - tableOffset) / entrySize);
        else if (h.pixelOffset == 0)
            h.pixelOffset = tableOffset + count * entrySize;
        // The count drops to 0 when the pixels start before even one entry would fit.
        if (count == 0 || !in.has(tableOffset, count * entrySize))
            refuse();
        h.palette.reserve(maxColours);
        for (qint64 i = 0; i < count; ++i) {
            const uchar* entry = in.at(tableOffset + i * entrySize);
            h.palette.append(qRgb(entry[2], entry[1], entry[0]));
        }
        // Indices past a short palette show as black rather than whatever lies beyond it.
        h.palette.resize(maxColours, qRgb(0, 0, 0));
    } else if (h.pixelOffset == 0) {
        h.pixelOffset = tableOffset;
    }
    if (h.pixelOffset < tableOffset || h.pixelOffset > in.size())
        refuse();

    switch (h.compression) {
    case Compression::None:
    case Compression::BitFields:
        h.pixelBytes = rowStride(h.width, bits) * h.height;
        if (!in.has(h.pixelOffset, h.pixelBytes))
            refuse();
        break;
    case Compression::Rle8:
    case Compression::Rle4:
        // The size stated in the header is not used for RLE; the stream runs to its end mark or to
        // the end of the file.
        h.pixelBytes = in.size() - h.pixelOffset;
        break;
    case Compression::Jpeg:
    case Compression::Png:
        if (h.pixelBytes == 0)
            h.pixelBytes = in.size() - h.pixelOffset;
        else if (!in.has(h.pixelOffset, h.pixelBytes))
            refuse();
        break;
    }

    // A linked profile names a file on the writer's machine and is ignored.
    if (infoSize == 124 && field(56) == kProfileEmbedded) {
        // The profile's offset counts from the start of the info header, not of the file.
        const qint64 offset = info + qint64(field(112));
        const qint64 size = field(116);
        if (!in.has(offset, size))
            refuse();
        h.iccProfile = QByteArray(reinterpret_cast<const char*>(in.at(offset)), size);
    }
    return h;
}

bool isWholeByteMask(quint32 mask)
{
    return mask == 0 || (maskWidth(mask) == 8 && std::countr_zero(mask) % 8 == 0);
}

bool qtDecodesWell(const Header& h)
{
    switch (h.compression) {
    case Compression::None:
        // Plain 16-bit pictures were already turned into BitFields by readHeader(), so 2 bits is
        // the one depth to exclude.
        return h.bitsPerPixel != 2;
    case Compression::BitFields:
        // Qt shifts channels narrower than 8 bits instead of scaling them, and misreads wider ones.
        return h.bitsPerPixel == 32 && std::all_of(h.masks.begin(), h.masks.end(), isWholeByteMask);
    default:
        return false;
    }
}

// The stored rows are passed on as they are, padding included, so the new header must describe
// them exactly. The row order travels in the sign of the height.
QImage decodeBehindOwnHeader(const Bytes& in, const Header& h)
{
    BmpLayout layout;
    layout.width = int(h.width);
    layout.height = int(h.topDown ? -h.height : h.height);
    layout.bitsPerPixel = h.bitsPerPixel;
    layout.bitFields = h.compression == Compression::BitFields;
    layout.masks = h.masks;
    layout.palette = h.palette;
    const QByteArray file = writeBmp(layout, QByteArrayView(in.at(h.pixelOffset), h.pixelBytes));
    QImage image = decodeWithQt(file, "bmp");
    if (image.width() != h.width || image.height() != h.height)
        refuse();
    return image;
}

QImage newImage(const Header& h, QImage::Format format)
{
    QImage image(int(h.width), int(h.height), format);
    if (image.isNull())
        refuse();
    if (format == QImage::Format_Indexed8)
        image.setColorTable(h.palette);
    return image;
}

const uchar* sourceRow(const Bytes& in, const Header& h, int y)
{
    // In a bottom-up file of 10 rows, image row 0 is stored row 9.
    const qint64 row = h.topDown ? y : h.height - 1 - y;
    return in.at(h.pixelOffset + row * rowStride(h.width, h.bitsPerPixel));
}

// Only 2-bit pictures get here, since Qt takes the other uncompressed depths.
QImage decodeIndexed(const Bytes& in, const Header& h)
{
    QImage image = newImage(h, QImage::Format_Indexed8);
    const int bits = h.bitsPerPixel;
    const int perByte = 8 / bits;
    const uchar valueMask = uchar((1 << bits) - 1);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* src = sourceRow(in, h, y);
        uchar* dst = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // The leftmost pixel sits in the highest bits. At 2 bits, x = 5 is in byte 1 with 5 %
            // 4 = 1, so the shift is 8 - 2 * 2 = 4.
            const int shift = 8 - bits * (x % perByte + 1);
            dst[x] = (src[x / perByte] >> shift) & valueMask;
        }
    }
    return image;
}

// The members are initialised in the order they are declared, and max needs shift, so shift must
// stay above it.
struct Channel
{
    quint32 mask = 0;
    int shift = 0;
    quint32 max = 0;

    explicit Channel(quint32 m)
        : mask(m)
        , shift(m ? std::countr_zero(m) : 0)
        , max(m >> shift)
    { }

    int value(quint32 pixel, int absent) const
    {
        if (!mask)
            return absent;
        const quint64 raw = (pixel & mask) >> shift;
        // Scales to 0..255 with rounding, so the highest value becomes 255. A 5-bit 16 gives (4080
        // + 15) / 31 = 132. The 64-bit raw keeps wide masks from overflowing.
        return int((raw * 255 + max / 2) / max);
    }
};

QImage decodeBitFields(const Bytes& in, const Header& h)
{
    const bool alpha = h.masks[3] != 0;
    QImage image = newImage(h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), opacity(h.masks[3]);
    const int bytesPerPixel = h.bitsPerPixel / 8;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* src = sourceRow(in, h, y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uchar* p = src + std::ptrdiff_t(x) * bytesPerPixel;
            const quint32 pixel = bytesPerPixel == 2 ? qFromLittleEndian<quint16>(p) : qFromLittleEndian<quint32>(p);
            dst[x] = qRgba(red.value(pixel, 0), green.value(pixel, 0), blue.value(pixel, 0), opacity.value(pixel, 255));
        }
    }
    return image;
}

// Runs past the end of a row or below the last row are refused rather than clipped: they only occur in
// damaged files. Pixels the stream skips over are left transparent.
QImage decodeRle(const Bytes& in, const Header& h)
{
    QImage image = newImage(h, QImage::Format_Indexed8);
    image.fill(0);
    const qint64 width = h.width;
    const qint64 height = h.height;
    // Index 0 is an ordinary palette colour, so the image itself cannot show which pixels the
    // stream set.
    std::vector<bool> written(size_t(width * height), false);
    qint64 writtenCount = 0;
    const bool four = h.compression == Compression::Rle4;

    qint64 x = 0;
    qint64 y = 0; // counted from the bottom row
    qint64 pos = h.pixelOffset;
    const qint64 end = h.pixelOffset + h.pixelBytes;
    // The position only moves right or up, so no pixel is written twice.
    auto put = [&](uchar index) {
        image.scanLine(int(height - 1 - y))[x] = index;
        written[size_t(y * width + x)] = true;
        ++writtenCount;
        ++x;
    };

    bool finished = false;
    while (!finished) {
        // A stream without an end mark is accepted only if y has already moved past the top row.
        if (end - pos < 2) {
            if (y < height)
                refuse();
            break;
        }
        const uchar count = *in.at(pos);
        const uchar value = *in.at(pos + 1);
        pos += 2;
        if (count > 0) {
            if (y >= height || x + count > width)
                refuse();
            // In RLE4 the two halves of the byte alternate, high half first: count 5 with value
            // 0x12 gives 1, 2, 1, 2, 1.
            for (int i = 0; i < count; ++i)
                put(four ? uchar(i % 2 ? value & 0x0F : value >> 4) : value);
            continue;
        }
        switch (value) {
        case 0:
            x = 0;
            // y may equal height once the top row has been closed, but any pixels after that are
            // refused.
            if (++y > height)
                refuse();
            break;
        case 1:
            finished = true;
            break;
        case 2:
            if (end - pos < 2)
                refuse();
            // A skip moves right and up by two unsigned bytes. It may land just past the edge,
            // where the checks on the next run refuse any pixels.
            x += *in.at(pos);
            y += *in.at(pos + 1);
            pos += 2;
            if (x > width || y > height)
                refuse();
            break;
        default: {
            // Literal pixels are padded to an even number of bytes. In RLE4, 5 pixels take 3 bytes
            // and the position moves by 4; the padding byte may be absent at the end of the file.
            const qint64 dataBytes = four ? (value + 1) / 2 : value;
            if (end - pos < dataBytes || y >= height || x + value > width)
                refuse();
            const uchar* data = in.at(pos);
            for (int i = 0; i < value; ++i)
                put(four ? uchar(i % 2 ? data[i / 2] & 0x0F : data[i / 2] >> 4) : data[i]);
            pos += std::min(end - pos, dataBytes + (dataBytes & 1));
        }
        }
    }

    // No pixel is counted twice, so equal counts mean full coverage and the indexed image can stay
    // as it is.
    if (writtenCount == width * height)
        return image;
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (qint64 row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(int(height - 1 - row)));
        for (qint64 column = 0; column < width; ++column) {
            if (!written[size_t(row * width + column)])
                line[column] = qRgba(0, 0, 0, 0);
        }
    }
    return argb;
}

QImage decodeEmbedded(const Bytes& in, const Header& h)
{
    const QByteArray data(reinterpret_cast<const char*>(in.at(h.pixelOffset)), h.pixelBytes);
    QImage image = decodeWithQt(data, h.compression == Compression::Png ? "png" : "jpeg");
    // The embedded picture must have the size the BMP header states, as that is the size checked
    // against the limit.
    if (image.width() != h.width || image.height() != h.height)
        refuse();
    return image;
}

QImage decodePixels(const Bytes& in, const Header& h)
{
    // This must come before the switch, which sends every remaining uncompressed picture to
    // decodeIndexed().
    if (qtDecodesWell(h))
        return decodeBehindOwnHeader(in, h);
    switch (h.compression) {
    case Compression::None:
        return decodeIndexed(in, h);
    case Compression::BitFields:
        return decodeBitFields(in, h);
    case Compression::Rle8:
    case Compression::Rle4:
        return decodeRle(in, h);
    case Compression::Jpeg:
    case Compression::Png:
        return decodeEmbedded(in, h);
    }
    refuse();
}

} // namespace

QImage decodeBmp(const QByteArray& bytes)
{
    // Only points into bytes, which the caller keeps alive for the whole call.
    const Bytes in(bytes);
    const Header header = readHeader(in);
    QImage image = decodePixels(in, header);
    if (!header.iccProfile.isEmpty()) {
        // A profile Qt cannot parse is ignored: the raw colours are still a fair rendering.
        const QColorSpace profile = QColorSpace::fromIccProfile(header.iccProfile);
        if (profile.isValid())
            image.setColorSpace(profile);
    }
    return toSrgb(image);
}

} // namespace korvane::pictures::detail
