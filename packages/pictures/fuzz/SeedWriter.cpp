/*
 * Builds every seed in memory before saving it: main asks bmpSeeds and then pngJpegSeeds for lists
 * of names and bytes, and writeAll saves each list to its own directory. Most BMP seeds start in
 * indexedSeed, directSeed or rleSeed, are altered by a lambda through with, and become bytes in
 * bmpFile. Header fields and pixel bytes are set separately, so a change to the size, depth or row
 * order has to rebuild the pixels as well. PNG and JPEG content comes from Qt's own writers
 * through encoded.
 */
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QTextStream>
#include <QtEndian>
#include <array>
#include <bit>
#include <functional>
#include <vector>

// korvane-picture-seeds OUTDIR: writes the seed corpus of the picture fuzzers, OUTDIR/bmp with a small
// picture in every layout the BMP reader accepts and OUTDIR/png-jpeg with PNG and JPEG files. The BMP
// files are composed byte by byte here, not with the program's writer, so that they take the layouts
// the writer never makes.
namespace {

// Odd sides, so that every row of every depth ends in padding.
constexpr int kWidth = 7;
// The run-length streams in bmpSeeds are written by hand for 7 x 5 pixels, so a change to either
// side means rewriting them.
constexpr int kHeight = 5;

// Values of the compression field at offset 16 of the info header. rleSeed also derives the pixel
// depth from them.
constexpr quint32 kBiRgb = 0;
constexpr quint32 kBiRle8 = 1;
constexpr quint32 kBiRle4 = 2;
constexpr quint32 kBiBitFields = 3;
constexpr quint32 kBiJpeg = 4;
constexpr quint32 kBiPng = 5;
// Like kBiBitFields, but a fourth mask, for alpha, follows a 40-byte header.
constexpr quint32 kBiAlphaBitFields = 6;
// The letters read from the high byte down, and putU32 stores the low byte first, so the file
// holds them reversed: "BGRs" for this one.
constexpr quint32 kLcsSrgb = 0x73524742; // 'sRGB'
constexpr quint32 kProfileLinked = 0x4C494E4B; // 'LINK'
constexpr quint32 kProfileEmbedded = 0x4D424544; // 'MBED'

using Masks = std::array<quint32, 4>; // red, green, blue, alpha

// Overwrites bytes in place without checking bounds: offset + 2 must not exceed the size of the
// array.
void putU16(QByteArray& bytes, qsizetype offset, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + offset);
}

void putU32(QByteArray& bytes, qsizetype offset, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}

void appendU32(QByteArray& bytes, quint32 value)
{
    // Grows the array first, because putU32 only overwrites bytes that exist already.
    bytes.append(4, '\0');
    putU32(bytes, bytes.size() - 4, value);
}

// The picture every seed shows: red grows to the right, green downwards, blue in a checkerboard, and
// the alpha channel steps down the columns.
QRgb colourAt(int x, int y, int width, int height)
{
    // A side of one pixel would divide by zero, so it takes a middle value. At width 7, x = 1
    // gives 255 / 6 = 42 and x = 6 gives 255.
    const int red = width > 1 ? x * 255 / (width - 1) : 128;
    const int green = height > 1 ? y * 255 / (height - 1) : 128;
    const int blue = (x + y) % 2 ? 200 : 40;
    // Columns cycle through 255, 175, 95 and 15; alpha never reaches 0.
    const int alpha = 255 - (x % 4) * 80;
    return qRgba(red, green, blue, alpha);
}

// A palette index that moves on by three from row to row, so neighbouring rows differ and a wrong
// row order shows. x = 6, y = 4 gives 18, which stays 18 with 23 colours and wraps to 2 with 16.
int indexAt(int x, int y, int colours)
{
    return (x + 3 * y) % colours;
}

// The multipliers are odd, so within 256 entries no channel repeats a value and a wrong index
// gives a wrong colour. Entry 0 is (20, 60, 255), entry 1 is (57, 151, 202).
QList<QRgb> palette(int count)
{
    QList<QRgb> colours;
    for (int i = 0; i < count; ++i)
        colours.append(qRgb((i * 37 + 20) % 256, (i * 91 + 60) % 256, (255 - i * 53 % 256)));
    return colours;
}

qsizetype rowStride(int width, int bits)
{
    // BMP rows are padded to a multiple of four bytes. Seven pixels of 24 bits are 168 bits: (168
    // + 31) / 32 = 6 words, so 24 bytes, of which 21 hold pixels.
    return (qsizetype(width) * bits + 31) / 32 * 4;
}

// Rows as the file stores them, the bottom row first unless topDown; pixel(x, y) counts y from the top.
QByteArray rows(int width, int height, int bits, bool topDown, const std::function<quint32(int, int)>& pixel)
{
    const qsizetype stride = rowStride(width, bits);
    QByteArray bytes(stride * height, '\0');
    for (int stored = 0; stored < height; ++stored) {
        // With height 5 and bottom-up storage, stored row 0 takes y = 4 and stored row 4 takes y =
        // 0.
        const int y = topDown ? stored : height - 1 - stored;
        auto* row = reinterpret_cast<uchar*>(bytes.data() + stored * stride);
        for (int x = 0; x < width; ++x) {
            const quint32 value = pixel(x, y);
            if (bits < 8) {
                // The leftmost pixel sits in the highest bits of its byte. At 2 bits, x = 0 shifts
                // by 6, x = 1 by 4 and x = 3 by 0.
                const int shift = 8 - bits * (x % (8 / bits) + 1);
                // Pixels sharing a byte are combined with OR, which relies on the zero-filled
                // buffer and on value fitting in bits; a larger one would spill into the pixel to
                // its left.
                row[x * bits / 8] |= uchar(value << shift);
            } else {
                // Low byte first, so a 24-bit value 0xRRGGBB is stored as blue, green, red.
                for (int byte = 0; byte < bits / 8; ++byte)
                    row[x * (bits / 8) + byte] = uchar(value >> (8 * byte));
            }
        }
    }
    return bytes;
}

// topDown, width and height must equal the fields of the BmpSeed that receives these rows, since
// bmpFile does not compare them.
QByteArray indexedRows(int bits, int colours, bool topDown = false, int width = kWidth, int height = kHeight)
{
    return rows(width, height, bits, topDown, [&](int x, int y) { return quint32(indexAt(x, y, colours)); });
}

// Scales each 8-bit channel to the width of its mask and moves it into place. The bits of a mask
// must be contiguous, as the maximum is found by shifting the mask down.
quint32 packed(QRgb colour, const Masks& masks)
{
    const std::array<int, 4> channels = {qRed(colour), qGreen(colour), qBlue(colour), qAlpha(colour)};
    quint32 value = 0;
    for (size_t i = 0; i < masks.size(); ++i) {
        // A zero mask means the channel is absent. It has to be skipped, because countr_zero would
        // return 32 and a shift by that much is undefined.
        if (masks[i] == 0)
            continue;
        const int shift = std::countr_zero(masks[i]);
        const quint64 max = masks[i] >> shift;
        // Adding 127 rounds to the nearest step. Red 200 under the mask 0x7C00 has a maximum of
        // 31: (6200 + 127) / 255 = 24, shifted by 10 to 0x6000. The 64-bit product cannot overflow
        // even with a mask of 32 bits.
        value |= quint32((quint64(channels[i]) * max + 127) / 255) << shift;
    }
    return value;
}

// Takes no size, unlike indexedRows, so a seed using these rows must keep the default width and
// height.
QByteArray directRows(int bits, const Masks& masks, bool topDown = false)
{
    return rows(
        kWidth, kHeight, bits, topDown, [&](int x, int y) { return packed(colourAt(x, y, kWidth, kHeight), masks); });
}

const Masks kBgr24 = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0};

// Describes one file for bmpFile, which writes the fields as given and checks none against
// another. That freedom allows unusual layouts, but width, height, topDown and bits have to be
// kept in step with pixels by hand.
struct BmpSeed
{
    // 12 selects the short OS/2 layout; any other size decides which fields bmpFile writes, as
    // those that do not fit are dropped.
    quint32 headerSize = 40;
    int width = kWidth;
    int height = kHeight;
    // Only turns the sign of the height in the header; the rows in pixels must already be in that
    // order. A 12-byte header ignores it.
    bool topDown = false;
    int bits = 24;
    quint32 compression = kBiRgb;
    Masks masks {}; // inside a header of 52 bytes or more (alpha from 56 on), else after it
    // How many entries of masks follow the header, at most 4. Anything but 0 also keeps the masks
    // out of the header itself.
    int masksAfterHeader = 0;
    QList<QRgb> palette;
    // 0 stands for the full palette of the depth, 256 entries at 8 bits. A shorter palette needs
    // its real count here, or a reader would take pixel bytes for colours.
    quint32 coloursUsed = 0;
    // Writes 0 as the pixel offset while the pixels stay where they are, right after the palette.
    bool noPixelOffset = false;
    quint32 colourSpaceType = 0; // headers of 108 bytes or more
    QByteArray profile; // after the pixels, with a header of 124 bytes
    QByteArray pixels;
};

// Works out all positions first, because the headers name parts that are appended later. The
// appends at the end must keep the order assumed here: file header, info header, masks, palette,
// pixels, profile.
QByteArray bmpFile(const BmpSeed& seed)
{
    const bool os2v1 = seed.headerSize == 12;
    // The file header takes 14 bytes. For pal8.bmp the palette starts at 14 + 40 = 54 and the
    // pixels at 54 + 256 * 4 = 1078; with three 4-byte masks after a 40-byte header the next part
    // starts at 66.
    const qsizetype paletteOffset = 14 + qsizetype(seed.headerSize) + 4 * qsizetype(seed.masksAfterHeader);
    const qsizetype pixelOffset = paletteOffset + seed.palette.size() * (os2v1 ? 3 : 4);
    const qsizetype profileOffset = pixelOffset + seed.pixels.size();

    QByteArray info(seed.headerSize, '\0');
    putU32(info, 0, seed.headerSize);
    // The short header has 16-bit sides and ends after the depth, with no room for compression,
    // colour count or masks.
    if (os2v1) {
        putU16(info, 4, quint16(seed.width));
        putU16(info, 6, quint16(seed.height));
        putU16(info, 8, 1);
        putU16(info, 10, quint16(seed.bits));
    } else {
        // Drops a field that would run past the header, so one list of fields serves every size. A
        // 16-byte header ends after the depth, and one of 52 bytes holds the red, green and blue
        // masks but not alpha at offset 52.
        auto field = [&](qsizetype offset, quint32 value) {
            if (offset + 4 <= info.size())
                putU32(info, offset, value);
        };
        field(4, quint32(seed.width));
        // A negative height marks rows stored from the top: -5 is written as 0xFFFFFFFB.
        field(8, quint32(seed.topDown ? -seed.height : seed.height));
        // The plane count, which BMP fixes at 1. This and the depth bypass the check in field, so
        // a header here needs at least 16 bytes.
        putU16(info, 12, 1);
        putU16(info, 14, quint16(seed.bits));
        field(16, seed.compression);
        // For run-length, PNG and JPEG content this length cannot be computed from the sides and
        // the depth.
        field(20, quint32(seed.pixels.size()));
        // The unit is pixels per metre: 72 / 0.0254 is 2834.6, rounded up.
        field(24, 2835); // 72 dpi
        field(28, 2835);
        field(32, seed.coloursUsed);
        // Masks are written in one place only. The seeds with a 64-byte OS/2 header leave masks
        // and colourSpaceType at zero, since that header has other fields at these offsets.
        if (seed.masksAfterHeader == 0) {
            for (size_t i = 0; i < seed.masks.size(); ++i)
                field(40 + 4 * qsizetype(i), seed.masks[i]);
        }
        field(56, seed.colourSpaceType);
        if (!seed.profile.isEmpty()) {
            field(108, 4); // LCS_GM_IMAGES
            // Counted from the start of the info header, not of the file, hence the 14 taken off.
            // In pal8-v5-profile.bmp the profile lies at 14 + 124 + 1024 + 40 = 1202 and the field
            // holds 1188.
            field(112, quint32(profileOffset - 14));
            field(116, quint32(seed.profile.size()));
        }
    }

    QByteArray file("BM");
    // Together with "BM" these three values make up the 14-byte file header: total size, a
    // reserved zero and the pixel offset.
    appendU32(file, quint32(profileOffset + seed.profile.size()));
    appendU32(file, 0);
    appendU32(file, seed.noPixelOffset ? 0 : quint32(pixelOffset));
    file += info;
    for (int i = 0; i < seed.masksAfterHeader; ++i)
        appendU32(file, seed.masks[size_t(i)]);
    // Entries are blue, green, red and a reserved zero; the 12-byte header's palette has no fourth
    // byte, which is why pixelOffset counts 3 for it.
    for (QRgb colour : seed.palette) {
        file.append(char(qBlue(colour)));
        file.append(char(qGreen(colour)));
        file.append(char(qRed(colour)));
        if (!os2v1)
            file.append('\0');
    }
    return file + seed.pixels + seed.profile;
}

// colours limits the indices used, paletteSize the entries written. As coloursUsed stays 0,
// paletteSize must be the full count for bits unless the caller sets coloursUsed afterwards.
BmpSeed indexedSeed(int bits, int colours, int paletteSize)
{
    BmpSeed seed;
    seed.bits = bits;
    seed.palette = palette(paletteSize);
    seed.pixels = indexedRows(bits, colours);
    return seed;
}

// With bit fields the caller still has to place the masks, by a headerSize of 52 or more or by
// masksAfterHeader. With the default 40 bytes and neither of these, the file would not contain
// them.
BmpSeed directSeed(int bits, quint32 compression, const Masks& masks)
{
    BmpSeed seed;
    seed.bits = bits;
    seed.compression = compression;
    seed.masks = masks;
    seed.pixels = directRows(bits, masks);
    return seed;
}

// Takes the seed by value, so the shared pal8 and rgb24 stay unchanged for the entries that
// follow.
template <typename Change> BmpSeed with(BmpSeed seed, Change change)
{
    change(seed);
    return seed;
}

// Run-length streams, written pixel by pixel for a 7 x 5 picture whose rows run from the bottom.
class RleStream
{
public:
    explicit RleStream(bool fourBits)
        : m_fourBits(fourBits)
    { }

    // count pixels alternating between the two nibbles of value (RLE4) or repeating it (RLE8)
    RleStream& run(int count, uchar value)
    {
        // count must be 1 to 255, as a zero in this place starts an escape. In RLE4, run(3, 0xAB)
        // shows the indices 10, 11, 10.
        m_bytes.append(char(count));
        m_bytes.append(char(value));
        return *this;
    }

    // Pixels listed one by one. There must be 3 to 255 of them, because 0, 1 and 2 after the zero
    // byte are the codes that escape writes; in RLE4 each index must be below 16.
    RleStream& literal(const std::vector<uchar>& indices)
    {
        m_bytes.append('\0');
        m_bytes.append(char(indices.size()));
        QByteArray data;
        if (m_fourBits) {
            // The first pixel of a pair takes the high nibble, and an odd last one leaves the low
            // nibble 0: {3, 4, 5, 6, 7} becomes 34 56 70 in hexadecimal.
            for (size_t i = 0; i < indices.size(); i += 2)
                data.append(char(indices[i] << 4 | (i + 1 < indices.size() ? indices[i + 1] : 0)));
        } else {
            for (uchar index : indices)
                data.append(char(index));
        }
        // The data is padded to an even length, while the count still gives pixels only. The three
        // bytes of the example above get a fourth, zero one.
        if (data.size() % 2)
            data.append('\0');
        m_bytes += data;
        return *this;
    }

    RleStream& endOfLine() { return escape(0); }
    RleStream& endOfPicture() { return escape(1); }
    // Moves on from the current position; up leads towards the top of the picture because rows run
    // from the bottom.
    RleStream& skip(int right, int up)
    {
        escape(2);
        m_bytes.append(char(right));
        m_bytes.append(char(up));
        return *this;
    }

    QByteArray bytes() const { return m_bytes; }

private:
    // A zero where a run would have its count marks the following byte as a code.
    RleStream& escape(uchar code)
    {
        m_bytes.append('\0');
        m_bytes.append(char(code));
        return *this;
    }

    bool m_fourBits;
    QByteArray m_bytes;
};

// stream must suit compression, which alone decides the depth. Both depths get 16 colours, so
// indices in an RLE8 stream must stay below 16; coloursUsed has to say so, as 8 bits would
// otherwise imply 256 entries.
BmpSeed rleSeed(quint32 compression, const QByteArray& stream)
{
    BmpSeed seed;
    seed.bits = compression == kBiRle8 ? 8 : 4;
    seed.compression = compression;
    seed.palette = palette(16);
    seed.coloursUsed = 16;
    seed.pixels = stream;
    return seed;
}

QByteArray encoded(const QImage& image, const char* format, const std::function<void(QImageWriter&)>& setUp = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The options have to be set before write, which encodes the whole picture in one go.
    if (setUp)
        setUp(writer);
    // qFatal ends the program, so a format that cannot be encoded never leaves an empty seed
    // behind.
    if (!writer.write(image))
        qFatal("cannot encode a %s seed: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

QImage pattern(QImage::Format format, int width = kWidth, int height = kHeight)
{
    // Painted in ARGB32 and converted last, because setPixel on an indexed image expects a palette
    // index instead of a colour.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colourAt(x, y, width, height));
    }
    return image.convertToFormat(format);
}

// RGB32 drops the alpha channel, which JPEG cannot hold.
QImage opaquePattern(int width = kWidth, int height = kHeight)
{
    return pattern(QImage::Format_RGB32, width, height);
}

// Each name becomes a file name in writeAll, so it must be unique: a second file of the same name
// would replace the first. The pointers stay valid after the return because they point to string
// literals.
std::vector<std::pair<const char*, QByteArray>> bmpSeeds()
{
    // directSeed needs these masks to pack the pixels, but the seed clears them afterwards: 16
    // bits without bit fields means 5-5-5 by definition.
    const Masks rgb555 = {0x7C00u, 0x03E0u, 0x001Fu, 0};
    const Masks rgb565 = {0xF800u, 0x07E0u, 0x001Fu, 0};
    const Masks argb4444 = {0x0F00u, 0x00F0u, 0x000Fu, 0xF000u};
    const Masks argb1555 = {0x7C00u, 0x03E0u, 0x001Fu, 0x8000u};
    const Masks bgra = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    // Red in the lowest byte, the reverse of bgr0, so a reader that ignored the masks would swap
    // red and blue.
    const Masks rgbx = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0};
    // Ten bits a colour and two for alpha, so channels are scaled up as well as down: alpha 95
    // becomes (95 * 3 + 127) / 255 = 1.
    const Masks argb2101010 = {0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0xC0000000u};
    const Masks bgr0 = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};

    const BmpSeed pal8 = indexedSeed(8, 23, 256);
    const BmpSeed rgb24 = directSeed(24, kBiRgb, kBgr24);
    const QByteArray profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();

    // Every row adds up to 7 pixels, here 3 + 4. The literals of 7 and 3 indices also need the
    // padding byte.
    const QByteArray rle8 = RleStream(false)
                                .run(3, 1)
                                .literal({2, 3, 4, 5})
                                .endOfLine()
                                .literal({6, 7, 8, 9, 10, 11, 12})
                                .endOfLine()
                                .run(7, 13)
                                .endOfLine()
                                .run(2, 14)
                                .run(2, 15)
                                .literal({0, 1, 2})
                                .endOfLine()
                                .run(7, 3)
                                .endOfPicture()
                                .bytes();
    // Skipped pixels stay transparent.
    const QByteArray rle8Skips = RleStream(false)
                                     .run(7, 4)
                                     .endOfLine()
                                     .skip(3, 1)
                                     .run(4, 5)
                                     .endOfLine()
                                     .literal({6, 7, 8, 9, 10})
                                     .endOfPicture()
                                     .bytes();
    // The last row ends the picture without its end code.
    QByteArray rle8NoEnd;
    {
        RleStream stream(false);
        // Each row is a single run of its own index, from 1 at the bottom to 5 at the top, closed
        // by an end of line.
        for (int row = 0; row < kHeight; ++row)
            stream.run(kWidth, uchar(row + 1)).endOfLine();
        rle8NoEnd = stream.bytes();
    }
    // Covers odd runs and odd literals: the 5 indices need a padding byte, while the 7 fill four
    // bytes and need none.
    const QByteArray rle4 = RleStream(true)
                                .run(7, 0x12)
                                .endOfLine()
                                .literal({3, 4, 5, 6, 7})
                                .run(2, 0x89)
                                .endOfLine()
                                .run(3, 0xAB)
                                .literal({12, 13, 14, 15})
                                .endOfLine()
                                .run(7, 0x0F)
                                .endOfLine()
                                .literal({0, 1, 2, 3, 4, 5, 6})
                                .endOfPicture()
                                .bytes();
    // After the full bottom row the position is the start of the second; the skip leads to column
    // 2 of the fourth row, where 5 pixels reach the right edge. The top row is never written.
    const QByteArray rle4Skips
        = RleStream(true).run(7, 0x34).endOfLine().skip(2, 2).run(5, 0x56).endOfPicture().bytes();

    return {
        {"pal1.bmp", bmpFile(indexedSeed(1, 2, 2))},
        {"pal1-33x2.bmp", bmpFile(with(indexedSeed(1, 2, 2),
                              [](BmpSeed& s) {
                                  // One pixel more than a 32-bit word holds, so each row takes (33
                                  // + 31) / 32 = 2 words, the second with a single pixel in it.
                                  s.width = 33;
                                  s.height = 2;
                                  s.pixels = indexedRows(1, 2, false, 33, 2);
                              }))},
        {"pal2.bmp", bmpFile(indexedSeed(2, 4, 4))},
        {"pal2-topdown.bmp", bmpFile(with(indexedSeed(2, 4, 4),
                                 [](BmpSeed& s) {
                                     s.topDown = true;
                                     // The rows are rebuilt because the flag alone would turn the
                                     // picture upside down.
                                     s.pixels = indexedRows(2, 4, true);
                                 }))},
        {"pal4.bmp", bmpFile(indexedSeed(4, 16, 16))},
        {"pal8.bmp", bmpFile(pal8)},
        {"pal8-topdown.bmp", bmpFile(with(pal8,
                                 [](BmpSeed& s) {
                                     s.topDown = true;
                                     s.pixels = indexedRows(8, 23, true);
                                 }))},
        // Twelve colours listed and indices up to 22: the rest show black.
        {"pal8-short-palette.bmp", bmpFile(with(pal8,
                                       [](BmpSeed& s) {
                                           s.palette = palette(12);
                                           s.coloursUsed = 12;
                                       }))},
        {"pal8-no-pixel-offset.bmp", bmpFile(with(pal8, [](BmpSeed& s) { s.noPixelOffset = true; }))},
        {"pal8-v4.bmp", bmpFile(with(pal8,
                            [](BmpSeed& s) {
                                s.headerSize = 108;
                                s.colourSpaceType = kLcsSrgb;
                            }))},
        {"pal8-v5.bmp", bmpFile(with(pal8,
                            [](BmpSeed& s) {
                                s.headerSize = 124;
                                s.colourSpaceType = kLcsSrgb;
                            }))},
        {"pal8-v5-profile.bmp", bmpFile(with(pal8,
                                    [&](BmpSeed& s) {
                                        s.headerSize = 124;
                                        s.colourSpaceType = kProfileEmbedded;
                                        s.profile = profile;
                                    }))},
        {"rgb16-555.bmp", bmpFile(with(directSeed(16, kBiRgb, rgb555), [](BmpSeed& s) { s.masks = {}; }))},
        {"rgb16-565.bmp",
            bmpFile(with(directSeed(16, kBiBitFields, rgb565), [](BmpSeed& s) { s.masksAfterHeader = 3; }))},
        {"rgb16-565-52.bmp",
            bmpFile(with(directSeed(16, kBiBitFields, rgb565), [](BmpSeed& s) { s.headerSize = 52; }))},
        {"rgb16-1555-56.bmp",
            bmpFile(with(directSeed(16, kBiBitFields, argb1555), [](BmpSeed& s) { s.headerSize = 56; }))},
        {"rgb16-4444-v4.bmp", bmpFile(with(directSeed(16, kBiBitFields, argb4444),
                                  [](BmpSeed& s) {
                                      s.headerSize = 108;
                                      s.colourSpaceType = kLcsSrgb;
                                  }))},
        {"rgb16-4444-alphabitfields.bmp",
            bmpFile(with(directSeed(16, kBiAlphaBitFields, argb4444), [](BmpSeed& s) { s.masksAfterHeader = 4; }))},
        {"rgb16-565-topdown.bmp", bmpFile(with(directSeed(16, kBiBitFields, rgb565),
                                      [&](BmpSeed& s) {
                                          s.masksAfterHeader = 3;
                                          // The flag and the reordered rows go together here too,
                                          // and the masks still precede them.
                                          s.topDown = true;
                                          s.pixels = directRows(16, rgb565, true);
                                      }))},
        {"rgb24.bmp", bmpFile(rgb24)},
        {"rgb24-topdown.bmp", bmpFile(with(rgb24,
                                  [](BmpSeed& s) {
                                      s.topDown = true;
                                      s.pixels = directRows(24, kBgr24, true);
                                  }))},
        {"rgb24-v4-srgb.bmp", bmpFile(with(rgb24,
                                  [](BmpSeed& s) {
                                      s.headerSize = 108;
                                      s.colourSpaceType = kLcsSrgb;
                                  }))},
        {"rgb24-v5-profile.bmp", bmpFile(with(rgb24,
                                     [&](BmpSeed& s) {
                                         s.headerSize = 124;
                                         s.colourSpaceType = kProfileEmbedded;
                                         s.profile = profile;
                                     }))},
        {"rgb24-v5-linked-profile.bmp", bmpFile(with(rgb24,
                                            [](BmpSeed& s) {
                                                s.headerSize = 124;
                                                s.colourSpaceType = kProfileLinked;
                                                // A linked profile holds the path of a profile file,
                                                // ended by a zero byte, in place of profile data.
                                                s.profile = QByteArrayLiteral("C:\\profiles\\monitor.icm");
                                                s.profile.append('\0');
                                            }))},
        {"rgb32.bmp", bmpFile(with(directSeed(32, kBiRgb, bgr0), [](BmpSeed& s) { s.masks = {}; }))},
        {"rgb32-bgra-v5.bmp", bmpFile(with(directSeed(32, kBiBitFields, bgra),
                                  [](BmpSeed& s) {
                                      s.headerSize = 124;
                                      s.colourSpaceType = kLcsSrgb;
                                  }))},
        {"rgb32-rgbx.bmp",
            bmpFile(with(directSeed(32, kBiBitFields, rgbx), [](BmpSeed& s) { s.masksAfterHeader = 3; }))},
        {"rgb32-2101010-v4.bmp", bmpFile(with(directSeed(32, kBiBitFields, argb2101010),
                                     [](BmpSeed& s) {
                                         s.headerSize = 108;
                                         s.colourSpaceType = kLcsSrgb;
                                     }))},
        {"rgb32-bgra-alphabitfields.bmp",
            bmpFile(with(directSeed(32, kBiAlphaBitFields, bgra), [](BmpSeed& s) { s.masksAfterHeader = 4; }))},
        {"rgb32-bgra-topdown.bmp", bmpFile(with(directSeed(32, kBiBitFields, bgra),
                                       [&](BmpSeed& s) {
                                           // 56 bytes is the smallest header with room for the
                                           // alpha mask, at offset 52.
                                           s.headerSize = 56;
                                           s.topDown = true;
                                           s.pixels = directRows(32, bgra, true);
                                       }))},
        {"rle8.bmp", bmpFile(rleSeed(kBiRle8, rle8))},
        {"rle8-skips.bmp", bmpFile(rleSeed(kBiRle8, rle8Skips))},
        {"rle8-no-end.bmp", bmpFile(rleSeed(kBiRle8, rle8NoEnd))},
        {"rle4.bmp", bmpFile(rleSeed(kBiRle4, rle4))},
        {"rle4-skips.bmp", bmpFile(rleSeed(kBiRle4, rle4Skips))},
        {"os2-pal1.bmp", bmpFile(with(indexedSeed(1, 2, 2), [](BmpSeed& s) { s.headerSize = 12; }))},
        {"os2-pal4.bmp", bmpFile(with(indexedSeed(4, 16, 16), [](BmpSeed& s) { s.headerSize = 12; }))},
        {"os2-pal8.bmp", bmpFile(with(pal8, [](BmpSeed& s) { s.headerSize = 12; }))},
        {"os2-rgb24.bmp", bmpFile(with(rgb24, [](BmpSeed& s) { s.headerSize = 12; }))},
        {"os2v2-pal8.bmp", bmpFile(with(pal8, [](BmpSeed& s) { s.headerSize = 64; }))},
        {"os2v2-16-rgb24.bmp", bmpFile(with(rgb24, [](BmpSeed& s) { s.headerSize = 16; }))},
        {"os2v2-rle8.bmp", bmpFile(with(rleSeed(kBiRle8, rle8), [](BmpSeed& s) { s.headerSize = 64; }))},
        {"os2v2-rle4.bmp", bmpFile(with(rleSeed(kBiRle4, rle4), [](BmpSeed& s) { s.headerSize = 64; }))},
        {"png-inside.bmp", bmpFile(with(BmpSeed(),
                               [](BmpSeed& s) {
                                   // A depth of 0 leaves the pixel format to the embedded file.
                                   // The default sides still apply and match the 7 x 5 picture
                                   // encoded below.
                                   s.bits = 0;
                                   s.compression = kBiPng;
                                   s.pixels = encoded(pattern(QImage::Format_ARGB32), "png");
                               }))},
        {"jpeg-inside.bmp", bmpFile(with(BmpSeed(),
                                [](BmpSeed& s) {
                                    s.bits = 0;
                                    s.compression = kBiJpeg;
                                    s.pixels = encoded(opaquePattern(), "jpeg");
                                }))},
    };
}

// Qt writes no profile into a grey JPEG; this one carries an RGB profile in an APP2 segment after SOI.
QByteArray withJpegProfile(const QByteArray& jpeg, const QByteArray& profile)
{
    // The length is given because the literal contains zero bytes: 2 for the marker, 2 for the
    // size, 12 for the name with its zero, and 2 saying part 1 of 1.
    QByteArray segment("\xFF\xE2\0\0ICC_PROFILE\0\x01\x01", 18);
    segment += profile;
    // The size counts itself but not the marker, and is big-endian as in all JPEG segments. It has
    // 16 bits, so the profile may have at most 65519 bytes.
    qToBigEndian<quint16>(quint16(segment.size() - 2), segment.data() + 2);
    return jpeg.first(2) + segment + jpeg.sliced(2);
}

std::vector<std::pair<const char*, QByteArray>> pngJpegSeeds()
{
    // A space other than sRGB, since toSrgb returns a picture already in sRGB unchanged.
    const QColorSpace adobeRgb(QColorSpace::AdobeRgb);
    auto withColourSpace = [&](QImage image) {
        // Only labels the copy: setColorSpace leaves the pixel values as they are.
        image.setColorSpace(adobeRgb);
        return image;
    };
    // JPEG works in blocks of 8 and 16 pixels: a picture of 19 x 11 has partial blocks both ways.
    const QImage photo = opaquePattern(19, 11);
    return {
        {"rgb.png", encoded(opaquePattern(), "png")},
        {"rgba.png", encoded(pattern(QImage::Format_ARGB32), "png")},
        {"indexed.png", encoded(pattern(QImage::Format_Indexed8), "png")},
        {"gray.png", encoded(pattern(QImage::Format_Grayscale8), "png")},
        {"mono.png", encoded(pattern(QImage::Format_Mono), "png")},
        {"rgba64.png", encoded(pattern(QImage::Format_RGBA64), "png")},
        {"adobe-rgb.png", encoded(withColourSpace(opaquePattern()), "png")},
        {"indexed-adobe-rgb.png", encoded(withColourSpace(pattern(QImage::Format_Indexed8)), "png")},
        {"baseline.jpg", encoded(photo, "jpeg")},
        {"gray.jpg", encoded(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg")},
        {"progressive.jpg", encoded(photo, "jpeg", [](QImageWriter& w) { w.setProgressiveScanWrite(true); })},
        {"optimised.jpg", encoded(photo, "jpeg", [](QImageWriter& w) { w.setOptimizedWrite(true); })},
        {"rotated.jpg", encoded(photo, "jpeg",
                            [](QImageWriter& w) { w.setTransformation(QImageIOHandler::TransformationRotate90); })},
        {"adobe-rgb.jpg", encoded(withColourSpace(photo), "jpeg")},
        {"gray-rgb-profile.jpg",
            withJpegProfile(encoded(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg"), adobeRgb.iccProfile())},
    };
}

// Stops at the first failure, reports it to err and leaves the files already written in place.
bool writeAll(const QDir& dir, const std::vector<std::pair<const char*, QByteArray>>& files, QTextStream& err)
{
    // Creates dir itself with any missing parents, and succeeds if it exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        err << "cannot create " << QDir::toNativeSeparators(dir.path()) << "\n";
        return false;
    }
    for (const auto& [name, bytes] : files) {
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
        // leaves no half seed and keeps an older file of that name.
        QSaveFile file(dir.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit()) {
            err << "cannot write " << QDir::toNativeSeparators(file.fileName()) << ": " << file.errorString() << "\n";
            return false;
        }
    }
    return true;
}

} // namespace

// Returns 0 on success, 1 when a directory or file could not be written and 2 for a wrong argument
// count.
int main(int argc, char** argv)
{
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: korvane-picture-seeds OUTDIR\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // If the first directory fails, the PNG and JPEG seeds are not even built.
    const bool written = writeAll(QDir(out.filePath(QStringLiteral("bmp"))), bmpSeeds(), err)
                         && writeAll(QDir(out.filePath(QStringLiteral("png-jpeg"))), pngJpegSeeds(), err);
    return written ? 0 : 1;
}
