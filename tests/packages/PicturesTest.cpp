/*
 * Feeds pictures to the decoders whole, damaged, cut short or too large, and checks that each one
 * loads with the right size and pixels or is refused with the expected message. Most tests turn a
 * decode into one line of text through outcomeOf, so a table row can hold its input next to the
 * outcome it expects. Tables of small patches to known BMP files cover the header fields, and
 * generated PNG, JPEG and RLE data cover truncation and the size limit. The last tests encode
 * pictures into the stored form and decode them again. Qt's message handler is shared by the whole
 * process, so the tests that watch it swap it for the life of one object.
 */
#include "packages/pictures/Pictures.h"

#include "Fixtures.h"
#include "HostileInputs.h"
#include "QtPrinters.h"
#include "ReferenceImage.h"
#include "core/Error.h"
#include "core/UserFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace korvane;
using namespace korvane::testing;

namespace {

// Compared for equality, not searched for, so a refusal with more or other words fails the tests.
const QString kRefusal = QStringLiteral("Bitmap image is not valid");

// Makes success and refusal comparable as plain text. A null image gives "loaded 0x0", so it
// cannot pass for a refusal. Only Error is caught: an exception of another type leaves the
// function and fails the running test.
QString outcomeOf(const std::function<QImage()>& decode)
{
    try {
        const QImage image = decode();
        return QStringLiteral("loaded %1x%2").arg(image.width()).arg(image.height());
    } catch (const Error& error) {
        return error.message();
    }
}

QString storedOutcome(const QByteArray& bytes)
{
    return outcomeOf([&] { return pictures::decodeStoredBitmap(bytes); });
}

QString pictureOutcome(const QByteArray& bytes)
{
    return outcomeOf([&] { return pictures::decodePicture(bytes); });
}

// The path is appended as it is, without a separator, so it begins with the suite's subfolder, as
// in "good/pal8.bmp".
QByteArray suiteFile(const char* path)
{
    return readFile(bmpSuiteDir() + path);
}

// Overwrites sizeof(T) bytes at offset, lowest byte first as BMP stores its numbers:
// patched<quint16>(b, 28, 3) puts 03 00 at offsets 28 and 29. The array comes by value, so the
// caller's bytes stay whole and calls can be nested to change several fields. The offset is not
// checked; the field must lie inside the array.
template <typename T> QByteArray patched(QByteArray bytes, qsizetype offset, T value)
{
    qToLittleEndian<T>(value, bytes.data() + offset);
    return bytes;
}

// Encodes in memory. A quality of -1 leaves the choice to Qt's writer. The check is EXPECT and not
// ASSERT because ASSERT returns without a value, which a function returning bytes cannot do.
QByteArray saved(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return bytes;
}

// ---- headers that must be refused before anything is allocated or read ----

struct Damage
{
    const char* what;
    // A path inside the BMP suite in the tests that read it through suiteFile, but a bitmap's name
    // in those that use ownBitmap.
    const char* file;
    // Gets its own copy and returns the changed bytes, so a test can still decode the original for
    // comparison. The tests of harmless oddities use it in the same way.
    std::function<QByteArray(QByteArray)> apply;
};

// The whole file loads; damaged, it is refused.
void expectRefusedOnceDamaged(const Damage& damage, const QByteArray& bytes)
{
    SCOPED_TRACE(damage.what);
    // The intact file must load first, or the refusal below could have some other cause than the
    // damage. A failed ASSERT leaves only this function, so the caller's loop goes on to the next
    // row.
    ASSERT_EQ(storedOutcome(bytes),
        "loaded " + QString::number(declaredSize(bytes).width()) + "x" + QString::number(declaredSize(bytes).height()));
    EXPECT_EQ(storedOutcome(damage.apply(bytes)), kRefusal);
}

TEST(BmpHeaders, RefusesImpossibleOrDamagedHeaders)
{
    KORVANE_NEED_FIXTURES("bmp");
    // Offsets count from the start of the file: the 14-byte file header, then the info header with
    // its size at 14, width at 18, height at 22, planes at 26, bits a pixel at 28 and compression
    // at 30. The masks for red, green and blue are at 54, 58 and 62. A mask of 0x15 is 10101 in
    // binary, so its bits are not adjacent, and 0x1F0000 takes bits 16 to 20, which a 16-bit pixel
    // does not have. A height of -2^31 has no positive counterpart in 32 bits.
    const Damage damages[] = {
        {"enormous 100000 x 100000", "good/pal8.bmp",
            [](const QByteArray& b) { return patched<qint32>(patched<qint32>(b, 18, 100000), 22, 100000); }},
        {"enormous 30000 x 30000 RLE", "good/pal8rle.bmp",
            [](const QByteArray& b) { return patched<qint32>(patched<qint32>(b, 18, 30000), 22, 30000); }},
        {"more rows than the file holds", "good/rgb24.bmp",
            [](const QByteArray& b) { return patched<qint32>(patched<qint32>(b, 18, 4000), 22, 4000); }},
        {"height of -2^31", "good/rgb24.bmp", [](const QByteArray& b) { return patched<qint32>(b, 22, INT32_MIN); }},
        {"width 0", "good/pal8.bmp", [](const QByteArray& b) { return patched<qint32>(b, 18, 0); }},
        {"negative width", "good/pal8.bmp", [](const QByteArray& b) { return patched<qint32>(b, 18, -127); }},
        {"height 0", "good/pal8.bmp", [](const QByteArray& b) { return patched<qint32>(b, 22, 0); }},
        {"no planes", "good/pal8.bmp", [](const QByteArray& b) { return patched<quint16>(b, 26, 0); }},
        {"3 bits a pixel", "good/pal8.bmp", [](const QByteArray& b) { return patched<quint16>(b, 28, 3); }},
        {"64 bits a pixel", "good/rgb32.bmp", [](const QByteArray& b) { return patched<quint16>(b, 28, 64); }},
        {"unknown compression", "good/pal8.bmp", [](const QByteArray& b) { return patched<quint32>(b, 30, 7); }},
        {"RLE8 on 24 bits", "good/rgb24.bmp", [](const QByteArray& b) { return patched<quint32>(b, 30, 1); }},
        {"RLE4 on 8 bits", "good/pal8.bmp", [](const QByteArray& b) { return patched<quint32>(b, 30, 2); }},
        {"bit fields on 8 bits", "good/pal8.bmp", [](const QByteArray& b) { return patched<quint32>(b, 30, 3); }},
        {"pixels beyond the file", "good/pal8.bmp",
            [](const QByteArray& b) { return patched<quint32>(b, 10, 0x7FFFFFFF); }},
        {"pixels inside the header", "good/pal8.bmp", [](const QByteArray& b) { return patched<quint32>(b, 10, 20); }},
        {"header size 0", "good/pal8.bmp", [](const QByteArray& b) { return patched<quint32>(b, 14, 0); }},
        {"header size 39", "good/pal8.bmp", [](const QByteArray& b) { return patched<quint32>(b, 14, 39); }},
        {"header larger than the file", "good/pal1.bmp",
            [](const QByteArray& b) { return patched<quint32>(b, 14, 124); }},
        {"overlapping masks", "good/rgb16bfdef.bmp",
            [](const QByteArray& b) { return patched<quint32>(b, 58, 0x7C00); }},
        {"mask with a gap", "good/rgb16bfdef.bmp", [](const QByteArray& b) { return patched<quint32>(b, 62, 0x15); }},
        {"mask past 16 bits", "good/rgb16bfdef.bmp",
            [](const QByteArray& b) { return patched<quint32>(b, 54, 0x1F0000); }},
        {"no colour masks", "good/rgb32bfdef.bmp",
            [](const QByteArray& b) {
                // The three masks are cleared together, the innermost call first; the order makes
                // no difference as the fields do not overlap.
                return patched<quint32>(patched<quint32>(patched<quint32>(b, 54, 0), 58, 0), 62, 0);
            }},
        {"RLE8 without its end", "good/pal8rle.bmp", [](const QByteArray& b) { return b.chopped(2); }},
        {"embedded profile past the end", "questionable/rgb24prof2.bmp",
            [](const QByteArray& b) { return patched<quint32>(b, 14 + 116, 1 << 20); }},
        {"OS/2 Huffman compression", "questionable/pal8os2v2.bmp",
            [](const QByteArray& b) { return patched<quint32>(b, 30, 3); }},
        {"embedded PNG of another size", "questionable/rgb24png.bmp",
            [](const QByteArray& b) { return patched<qint32>(b, 18, 126); }},
    };
    // The file is read again for each row, so no damage carries over into the next one.
    for (const Damage& damage : damages)
        expectRefusedOnceDamaged(damage, suiteFile(damage.file));
}

// Fields other readers trust but that do not change the picture.
TEST(BmpHeaders, ToleratesHarmlessOddities)
{
    KORVANE_NEED_FIXTURES("bmp");
    // Each row changes a field that the picture can be read without: a pixel offset of 0, a colour
    // count far above the 256 that 8 bits can select, sizes at offsets 2 and 34 that match
    // nothing, or bytes after the picture.
    const Damage oddities[] = {
        {"no pixel offset", "good/pal8-0.bmp", [](const QByteArray& b) { return patched<quint32>(b, 10, 0); }},
        {"colours used larger than possible", "good/pal8.bmp",
            [](const QByteArray& b) { return patched<quint32>(b, 46, 0xFFFFFFFF); }},
        {"absurd file size and image size", "good/pal8.bmp",
            [](const QByteArray& b) { return patched<quint32>(patched<quint32>(b, 2, 0xFFFFFFFF), 34, 0xFFFFFFFF); }},
        {"trailing bytes", "good/pal8rle.bmp", [](const QByteArray& b) { return b + QByteArray(100, '\xAB'); }},
    };
    // One reference serves all four rows, so the plain, the RLE and the pal8-0 file must all
    // decode to the same pixels.
    const QImage reference = readPam(bmpSuiteDir() + "reference/pal8.pam");
    for (const Damage& oddity : oddities) {
        SCOPED_TRACE(oddity.what);
        QImage image;
        // This ASSERT stands in the test body itself, so the first oddity that is refused ends the
        // test and the rows after it are not tried.
        ASSERT_NO_THROW(image = pictures::decodeStoredBitmap(oddity.apply(suiteFile(oddity.file))));
        EXPECT_EQ(maxChannelDifference(image, reference), 0);
    }
}

// Finds a bitmap by its exact name and returns a copy of its bytes, which outlives the list made
// for the loop.
QByteArray ownBitmap(const char* name)
{
    for (const OwnBitmap& own : ownBitmaps()) {
        if (qstrcmp(own.name, name) == 0)
            return own.bytes;
    }
    // A misspelt name in a table is reported here. ADD_FAILURE lets the function go on and return
    // a value, where FAIL would need a void function; the caller then continues with empty bytes.
    ADD_FAILURE() << "no own bitmap " << name;
    return {};
}

// The same damage done to the bitmaps our writer writes and to the shipped footprints.
TEST(BmpHeaders, RefusesDamagedHeadersOfOurOwnFiles)
{
    // The file column names entries of ownBitmaps here. The offsets are the same as for the suite,
    // and the table needs no fixture files, so it has no fixture check at its start.
    const Damage damages[] = {
        {"enormous 100000 x 100000", "pal8",
            [](const QByteArray& b) { return patched<qint32>(patched<qint32>(b, 18, 100000), 22, 100000); }},
        {"more rows than the file holds", "rgb24",
            [](const QByteArray& b) { return patched<qint32>(patched<qint32>(b, 18, 4000), 22, 4000); }},
        {"height of -2^31", "rgb24", [](const QByteArray& b) { return patched<qint32>(b, 22, INT32_MIN); }},
        {"width 0", "footprint_pal4", [](const QByteArray& b) { return patched<qint32>(b, 18, 0); }},
        {"negative width", "pal8", [](const QByteArray& b) { return patched<qint32>(b, 18, -127); }},
        {"height 0", "argb32_bitfields", [](const QByteArray& b) { return patched<qint32>(b, 22, 0); }},
        {"no planes", "mono", [](const QByteArray& b) { return patched<quint16>(b, 26, 0); }},
        {"3 bits a pixel", "pal8", [](const QByteArray& b) { return patched<quint16>(b, 28, 3); }},
        {"64 bits a pixel", "argb32_bitfields", [](const QByteArray& b) { return patched<quint16>(b, 28, 64); }},
        {"unknown compression", "footprint_pal4", [](const QByteArray& b) { return patched<quint32>(b, 30, 7); }},
        {"RLE8 on 24 bits", "rgb24", [](const QByteArray& b) { return patched<quint32>(b, 30, 1); }},
        {"RLE4 on 8 bits", "pal8", [](const QByteArray& b) { return patched<quint32>(b, 30, 2); }},
        {"bit fields on 4 bits", "footprint_pal4", [](const QByteArray& b) { return patched<quint32>(b, 30, 3); }},
        {"pixels beyond the file", "pal8", [](const QByteArray& b) { return patched<quint32>(b, 10, 0x7FFFFFFF); }},
        {"pixels inside the header", "footprint_pal4", [](const QByteArray& b) { return patched<quint32>(b, 10, 20); }},
        {"header size 0", "rgb24", [](const QByteArray& b) { return patched<quint32>(b, 14, 0); }},
        {"header size 39", "pal8", [](const QByteArray& b) { return patched<quint32>(b, 14, 39); }},
        {"header larger than the file", "mono", [](const QByteArray& b) { return patched<quint32>(b, 14, 1 << 20); }},
        {"no colour masks", "argb32_bitfields",
            [](const QByteArray& b) {
                // The masks are at 54 here too: a larger info header keeps them 40 bytes after its
                // start, exactly where they follow a header of 40 bytes.
                return patched<quint32>(patched<quint32>(patched<quint32>(b, 54, 0), 58, 0), 62, 0);
            }},
        {"overlapping masks", "argb32_bitfields",
            [](const QByteArray& b) { return patched<quint32>(b, 58, 0x00FF0000); }},
    };
    for (const Damage& damage : damages)
        expectRefusedOnceDamaged(damage, ownBitmap(damage.file));
}

TEST(BmpHeaders, ToleratesHarmlessOdditiesOfOurOwnFiles)
{
    const Damage oddities[] = {
        {"colours used larger than possible", "pal8",
            [](const QByteArray& b) { return patched<quint32>(b, 46, 0xFFFFFFFF); }},
        {"absurd file size and image size", "footprint_pal4",
            [](const QByteArray& b) { return patched<quint32>(patched<quint32>(b, 2, 0xFFFFFFFF), 34, 0xFFFFFFFF); }},
        {"trailing bytes", "argb32_bitfields", [](const QByteArray& b) { return b + QByteArray(100, '\xAB'); }},
    };
    for (const Damage& oddity : oddities) {
        SCOPED_TRACE(oddity.what);
        const QByteArray bytes = ownBitmap(oddity.file);
        QImage image;
        ASSERT_NO_THROW(image = pictures::decodeStoredBitmap(oddity.apply(bytes)));
        // There is no reference picture for these files, so the decode of the untouched bytes is
        // the expected result. The test shows that the oddity changes nothing, not that the pixels
        // are right in themselves.
        EXPECT_EQ(maxChannelDifference(image, pictures::decodeStoredBitmap(bytes)), 0);
    }
}

// ---- other kinds of picture ----

TEST(Pictures, DecodesPng)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage original = samplePicture(QImage::Format_ARGB32);
    const QString path = dir.filePath("sample.png");
    ASSERT_TRUE(original.save(path, "PNG"));

    const QImage decoded = pictures::decodePicture(readFile(path));
    // QImage's comparison also takes the format into account, and the decoder may choose another
    // one than the original's, so the result is converted first. PNG loses nothing, hence the
    // exact match.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), original);
    EXPECT_EQ(pictures::loadPictureFile(path).convertToFormat(QImage::Format_ARGB32), original);
}

TEST(Pictures, DecodesJpeg)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Flat 16 x 16 blocks survive JPEG nearly unchanged.
    QImage original(64, 48, QImage::Format_RGB32);
    QPainter painter(&original);
    // The colour index is (x + y) % 4, so neighbouring blocks differ: the block at x = 3, y = 2
    // gets index 5 % 4 = 1, the green one.
    const QRgb colours[] = {qRgb(200, 40, 40), qRgb(40, 160, 60), qRgb(30, 60, 200), qRgb(230, 230, 230)};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            painter.fillRect(x * 16, y * 16, 16, 16, QColor(colours[(x + y) % 4]));
    }
    // Ends the drawing before the image is saved, so that the file holds the finished blocks.
    painter.end();
    const QString path = dir.filePath("sample.jpg");
    ASSERT_TRUE(original.save(path, "JPEG", 100));

    const QImage decoded = pictures::loadPictureFile(path);
    ASSERT_EQ(decoded.size(), original.size());
    // Block edges blur where the chroma is upsampled; the block centres keep their colour.
    for (int y = 8; y < original.height(); y += 16) {
        // Samples x at 8, 24, 40 and 56 and y at 8, 24 and 40, the middle of each of the twelve
        // blocks.
        for (int x = 8; x < original.width(); x += 16) {
            const QColor want = original.pixelColor(x, y);
            const QColor got = decoded.pixelColor(x, y);
            // JPEG rounds even at quality 100, so each channel may be off by up to 6.
            EXPECT_NEAR(got.red(), want.red(), 6) << x << "," << y;
            EXPECT_NEAR(got.green(), want.green(), 6) << x << "," << y;
            EXPECT_NEAR(got.blue(), want.blue(), 6) << x << "," << y;
        }
    }
    // Loading by path and decoding the same bytes must agree exactly, as the loss happened when
    // the file was written.
    EXPECT_EQ(pictures::decodePicture(readFile(path)), decoded);
}

TEST(Pictures, StoredBitmapMustBeBmp)
{
    const QImage original = samplePicture(QImage::Format_RGB32);
    for (const char* format : {"PNG", "JPEG"}) {
        SCOPED_TRACE(format);
        const QByteArray bytes = saved(original, format);
        // The same bytes load as a picture file, so the refusal below is due to their format and
        // not to damage.
        EXPECT_EQ(pictureOutcome(bytes), "loaded 37x23");
        EXPECT_EQ(storedOutcome(bytes), kRefusal);
    }
}

TEST(Pictures, RefusesWhatIsNotAPicture)
{
    QByteArray noise(4096, '\0');
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    // The upper bound is exclusive, so the values run from 0 to 255.
    for (char& c : noise)
        c = char(random.bounded(256));
    // Keeps the bare noise from starting, by chance, with the first byte of a BMP, PNG or JPEG
    // signature.
    noise[0] = 'X';
    const QByteArray png = saved(samplePicture(QImage::Format_ARGB32), "PNG");
    const QByteArray jpeg = saved(samplePicture(QImage::Format_RGB32), "JPEG");

    // Covers text, another format's signature, signatures cut short, right signatures followed by
    // noise, and real files cut off. The single zero byte matters because empty input is not an
    // error but gives a null image.
    const QByteArray inputs[] = {
        "hello, world",
        QByteArray("GIF89a", 6) + QByteArray(40, '\0'),
        "B",
        "BM",
        QByteArray("BM") + noise,
        QByteArray("\x89PNG\r\n\x1a\n") + noise,
        QByteArray("\xFF\xD8\xFF") + noise,
        noise,
        png.left(png.size() / 2),
        jpeg.left(40),
        QByteArray(1, '\0'),
    };
    for (const QByteArray& input : inputs) {
        // The inputs are mostly binary, so the trace shows their first 12 bytes in hex.
        SCOPED_TRACE(input.left(12).toHex().toStdString());
        EXPECT_EQ(pictureOutcome(input), kRefusal);
        EXPECT_EQ(storedOutcome(input), kRefusal);
    }
}

// ---- pictures the decoder can only partly read ----

// Qt's messages of one test, from every thread, in place of the handler before.
class CaughtMessages
{
public:
    // Installing returns the handler that was active, which is kept for the destructor. Only one
    // object may live at a time: a second would save collect as the previous handler and lose the
    // real one.
    CaughtMessages() { s_previous = qInstallMessageHandler(&CaughtMessages::collect); }
    ~CaughtMessages() { qInstallMessageHandler(s_previous); }
    // A copy would put the old handler back when it died, while the first object was still
    // collecting.
    CaughtMessages(const CaughtMessages&) = delete;
    CaughtMessages& operator=(const CaughtMessages&) = delete;

    // Returns a copy made under the lock, so the caller can go through it while other threads
    // still add messages.
    QStringList texts() const
    {
        const std::lock_guard lock(s_lock);
        return s_texts;
    }

private:
    // Static because Qt takes a plain function pointer, which has no object to go with it; for the
    // same reason the data it uses is static. Qt calls it on the thread that sends the message,
    // hence the lock.
    static void collect(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        const std::lock_guard lock(s_lock);
        s_texts << text;
    }
    static inline std::mutex s_lock;
    static inline QStringList s_texts;
    // Giving a null handler back to Qt restores its default one.
    static inline QtMessageHandler s_previous = nullptr;
};

// Builds a PNG chunk: the length of the data alone, big-endian, then the type, the data and the
// checksum. Thirteen bytes of data give the length 00 00 00 0D and a chunk of 4 + 4 + 13 + 4 = 25
// bytes. The type must have four characters.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += QByteArray(type, 4) + data;
    // The checksum as HostileInputs computes it, over the type and the data.
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : chunk.sliced(4)) {
        // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
        // would disturb the upper 24 bits.
        crc ^= quint8(c);
        // Subtracting the low bit from 0 gives all ones when it is set and 0 when it is not, so
        // the polynomial is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    QByteArray sum(4, '\0');
    qToBigEndian<quint32>(~crc, sum.data());
    return chunk + sum;
}

// XOR with a value other than 0 always changes the byte, so the damage cannot turn out to be none.
// The position must lie inside the array.
QByteArray withByteFlipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x5A);
    return bytes;
}

// A picture with detail everywhere, so that every part of the file holds some of it.
QImage detailedPicture()
{
    QImage image(120, 90, QImage::Format_RGB32);
    // With 120 x 90 pixels, red reaches 238 and green 178, so neither overflows. Blue keeps the
    // low byte of the product: at x = 20, y = 20 it is 400 & 0xFF = 144.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 2, (x * y) & 0xFF));
    return image;
}

// What the decoder can read only in part is no picture, whether the file was cut, a byte of it
// changed, or its header promises more than its data holds; and neither libjpeg's nor libpng's
// own words reach Qt's message handler (or stderr, see the CLI's test).
TEST(Pictures, IncompletePicturesAreNotValid)
{
    const QByteArray jpeg = saved(detailedPicture(), "JPEG", 90);
    const QByteArray png = saved(detailedPicture(), "PNG");
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    const qsizetype iend = png.indexOf("IEND");
    // The last chunk ends with its type and checksum, 4 bytes each. This also shows that the match
    // is the real chunk and not the same letters in the compressed data; cutting at iend - 4 then
    // removes the chunk with its length field.
    ASSERT_EQ(iend, png.size() - 8);
    QByteArray badProfile = "ICC_PROFILE";
    // The zero byte is added as a char, since a C string would end at it.
    badProfile += '\0';
    badProfile += "\x01\x01";
    badProfile += QByteArray(200, 'x');
    QByteArray profileSegment("\xFF\xE2", 2);
    // The segment length is big-endian and counts its own two bytes but not the marker: 11 + 1 + 2
    // + 200 = 214 bytes of content give 216, stored as 00 D8.
    profileSegment += char((badProfile.size() + 2) >> 8);
    profileSegment += char((badProfile.size() + 2) & 0xFF);
    profileSegment += badProfile;

    // In a PNG the signature takes 8 bytes and the header chunk 25, so 33 is the first place for
    // another chunk, and byte 20 is the top byte of the height. In the comment chunk byte 10 falls
    // in the word "Comment"; it is changed after the checksum was computed. Damage to a comment or
    // a colour profile costs no pixels, so those files still load, as does a JPEG that lacks only
    // its end marker.
    const struct
    {
        const char* what;
        QByteArray bytes;
        QString outcome;
    } cases[] = {
        {"whole JPEG", jpeg, QStringLiteral("loaded 120x90")},
        {"JPEG cut at nine tenths", jpeg.left(jpeg.size() * 9 / 10), kRefusal},
        {"JPEG cut at half", jpeg.left(jpeg.size() / 2), kRefusal},
        {"JPEG without its end marker", jpeg.chopped(2), QStringLiteral("loaded 120x90")},
        {"JPEG whose frame claims more rows than it holds", jpegClaiming(16, 64), kRefusal},
        {"JPEG with a colour profile Qt cannot read", jpeg.left(2) + profileSegment + jpeg.sliced(2),
            QStringLiteral("loaded 120x90")},
        {"whole PNG", png, QStringLiteral("loaded 120x90")},
        {"PNG cut in its image data", png.left(idat + 40), kRefusal},
        {"PNG without its end chunk", png.left(iend - 4), kRefusal},
        {"PNG with a byte of its image data changed", withByteFlipped(png, idat + 20), kRefusal},
        {"PNG with a byte of its header changed", withByteFlipped(png, 20), kRefusal},
        {"PNG with bytes after its end", png + "trailing", QStringLiteral("loaded 120x90")},
        {"PNG whose comment has a wrong checksum",
            png.left(33) + withByteFlipped(pngChunk("tEXt", QByteArray("Comment\0hello", 13)), 10) + png.sliced(33),
            QStringLiteral("loaded 120x90")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each row, after the inputs have been encoded, so it listens only around
        // the decode.
        const CaughtMessages messages;
        EXPECT_EQ(pictureOutcome(c.bytes), c.outcome);
        EXPECT_EQ(messages.texts(), QStringList());
    }
}

// The decoder's words are caught on its own thread alone: what another thread says meanwhile
// reaches the handler that was there before, and so does what is said after the decode.
TEST(Pictures, MessagesOfOtherThreadsPassOnWhileAPictureDecodes)
{
    // Holds the whole JPEG; it is halved at each decode below.
    const QByteArray cut = saved(detailedPicture(), "JPEG", 90);
    const CaughtMessages messages;
    constexpr int said = 200;
    std::atomic<bool> started = false;
    // The async policy is needed: a deferred task would not start before get(), and the loop that
    // waits for started would never end.
    auto other = std::async(std::launch::async, [&] {
        started = true;
        for (int i = 0; i < said; ++i)
            qWarning("other thread %d", i);
    });
    // Waits until the other thread runs, so that its warnings and the decodes can overlap.
    while (!started)
        std::this_thread::yield();
    int refused = 0;
    for (int i = 0; i < 50; ++i)
        refused += pictureOutcome(cut.left(cut.size() / 2)) == kRefusal ? 1 : 0;
    // Joins the other thread first, so its last warning is recorded before the one sent below.
    other.get();
    EXPECT_EQ(refused, 50);
    qWarning("after the decodes");
    const QStringList texts = messages.texts();
    // Must be an ASSERT, as the loop below indexes the list. The count is 200 + 1; if it is wrong,
    // the messages that mention JPEG are printed, to show what the decoder let through.
    ASSERT_EQ(texts.size(), said + 1) << texts.filter(QStringLiteral("JPEG")).join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < said; ++i)
        EXPECT_EQ(texts[i], QStringLiteral("other thread %1").arg(i));
    EXPECT_EQ(texts.last(), QStringLiteral("after the decodes"));
}

TEST(Pictures, EmptyBytesAreAnEmptyPicture)
{
    // Empty bytes give a null image without an error, and a null image encodes to empty bytes, so
    // the empty picture survives storage in both directions.
    EXPECT_TRUE(pictures::decodePicture({}).isNull());
    EXPECT_TRUE(pictures::decodeStoredBitmap({}).isNull());
    EXPECT_TRUE(pictures::encodeBitmap(QImage()).isEmpty());

    // An empty column is an empty picture; an empty file is no picture at all.
    const QTemporaryDir dir;
    QFile empty(dir.filePath("empty.bmp"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(outcomeOf([&] { return pictures::loadPictureFile(empty.fileName()); }), kRefusal);
}

TEST(Pictures, FileErrorsNameTheFile)
{
    const QTemporaryDir dir;
    const QString missing = dir.filePath("no-such-picture.bmp");
    // Far larger than any picture we accept; refused without being read.
    QFile huge(dir.filePath("huge.bmp"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Sets the length to 600 MiB without writing any content.
    ASSERT_TRUE(huge.resize(qint64(600) * 1024 * 1024));
    huge.close();
    for (const QString& path : {missing, dir.path(), huge.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        try {
            // The image is dropped, as only the error matters here.
            pictures::loadPictureFile(path);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            // The message shows the path with the platform's separators, so the expected path is
            // converted in the same way.
            EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(path))) << error.message().toStdString();
            EXPECT_NE(error.message(), kRefusal);
        }
    }

    QFile text(dir.filePath("notes.bmp"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // This file can be read but holds no picture, so the refusal is the plain one, without the
    // file's name.
    EXPECT_EQ(outcomeOf([&] { return pictures::loadPictureFile(text.fileName()); }), kRefusal);
}

// ---- limits ----

QString loaded(qint64 width, qint64 height)
{
    return QStringLiteral("loaded %1x%2").arg(width).arg(height);
}

// A reader that opened a FIFO would wait for a writer for ever; one that comes and goes at once
// lets it return, so such a fault fails the test instead of hanging it.
QString loadOutcome(const QString& path)
{
    const auto load = [path] { return pictures::loadPictureFile(path); };
    // The load runs on its own thread so that the wait can have a time limit. Returning early
    // would not be enough when it hangs, because the future's destructor waits for the thread as
    // well.
    auto pending = std::async(std::launch::async, [load] { return outcomeOf(load); });
    if (pending.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
        return pending.get();
    // With O_NONBLOCK the open fails at once when no reader holds the FIFO, instead of blocking
    // this thread too. If it succeeds, closing it again gives the reader an end of file.
    const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    return QStringLiteral("waited on the file, then ") + pending.get();
}

TEST(PictureLimits, RefusesSidesPastTheLimitInEveryFormat)
{
    const qint64 side = pictures::kMaxPictureSide;
    // Sizes at the limit stand next to sizes one past it, so the limit is pinned from both sides.
    // The inputs are small for the size they claim, so their length alone gives no reason to
    // refuse them.
    const struct
    {
        const char* what;
        QByteArray bytes;
        QString outcome;
    } cases[] = {
        {"RLE of 8192 x 4096 in a few bytes", rleBitmap(8192, 4096), kRefusal},
        {"RLE one column too wide", rleBitmap(side + 1, 1), kRefusal},
        {"RLE one row too high", rleBitmap(1, side + 1), kRefusal},
        {"RLE at the limit", rleBitmap(side, side), loaded(side, side)},
        {"one-bit PNG of 4096 x 4096", monoPng(4096, 4096), kRefusal},
        {"one-bit PNG one column too wide", monoPng(side + 1, 8), kRefusal},
        {"one-bit PNG at the limit", monoPng(side, side), loaded(side, side)},
        {"PNG header claiming 100000 x 100000", pngClaiming(100000, 100000), kRefusal},
        {"JPEG claiming 5000 x 5000", jpegClaiming(5000, 5000), kRefusal},
        {"JPEG claiming one row too many", jpegClaiming(16, side + 1), kRefusal},
        {"JPEG at the limit", saved(QImage(16, int(side), QImage::Format_RGB32), "JPEG"), loaded(16, side)},
        // The data holds 16 rows; the decoder would fill the rest with grey.
        {"JPEG claiming the limit", jpegClaiming(16, side), kRefusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pictureOutcome(c.bytes), c.outcome);
        // decodeStoredBitmap accepts no PNG or JPEG, so only the BMP rows are tried as stored
        // pictures.
        if (c.bytes.startsWith("BM")) {
            EXPECT_EQ(storedOutcome(c.bytes), c.outcome);
        }
    }

    // What is stored stays within 4 bytes a pixel of the largest picture, and nothing larger is stored.
    const QByteArray largest = pictures::encodeBitmap(pictures::decodePicture(rleBitmap(side, side)));
    // The 1024 bytes leave room for the headers.
    EXPECT_LE(largest.size(), side * side * 4 + 1024);
    EXPECT_EQ(storedOutcome(largest), loaded(side, side));
    const QImage tooWide(int(side) + 1, 1, QImage::Format_RGB32);
    // Encoding and decoding both run inside outcomeOf, so the refusal may come from either step.
    EXPECT_EQ(outcomeOf([&] { return pictures::decodeStoredBitmap(pictures::encodeBitmap(tooWide)); }), kRefusal);
}

TEST(PictureLimits, PictureFilesMustBeRegularAndSmall)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const RefusedFile& file : refusedFiles(dir.path())) {
        SCOPED_TRACE(file.what);
        // Goes through loadOutcome, so a reader that blocks on one of these files cannot hang the
        // test.
        EXPECT_TRUE(refusedAsExpected(loadOutcome(file.path), file));
    }
}

// A pipe reports no size at all, like a file whose size is wrong.
TEST(PictureLimits, ReadingStopsOneBytePastTheLimit)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const QByteArray content(150, 'x');
    // The 150 bytes fit in the pipe's buffer, so the write returns although nobody reads yet.
    // Closing the write end afterwards lets the reader reach an end of file.
    ASSERT_EQ(::write(ends[1], content.constData(), size_t(content.size())), content.size());
    ::close(ends[1]);

    {
        QByteArray bytes;
        // Reading past the limit still returns true; the sign is the size, 101 bytes for a limit
        // of 100, from which a caller can tell that there was more.
        EXPECT_TRUE(korvane::readAtMost(ends[0], 100, bytes));
        EXPECT_EQ(bytes.size(), 101);
    }
    char rest[200];
    // 150 - 101 = 49 bytes must remain in the pipe, which shows that nothing was read beyond the
    // one extra byte.
    EXPECT_EQ(::read(ends[0], rest, sizeof rest), 49);
    ::close(ends[0]);

    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], content.constData(), size_t(content.size())), content.size());
    ::close(ends[1]);
    {
        QByteArray bytes;
        // Here the limit is above the content, so reading stops at the end of the data and returns
        // exactly that.
        EXPECT_TRUE(korvane::readAtMost(ends[0], 200, bytes));
        EXPECT_EQ(bytes, content);
    }
    ::close(ends[0]);
}

// ---- the stored form ----

struct Header
{
    quint32 fileSize;
    quint32 infoSize;
    int bitsPerPixel;
};

// Reads fields at fixed offsets without checking the length; the bytes must reach past offset 29.
Header headerOf(const QByteArray& bmp)
{
    const auto* d = bmp.constData();
    return {qFromLittleEndian<quint32>(d + 2), qFromLittleEndian<quint32>(d + 14), qFromLittleEndian<quint16>(d + 28)};
}

TEST(Pictures, StoredBitmapRoundTrip)
{
    // The alpha column says whether the stored form must keep transparency, which follows from the
    // pixels or the colour table: of the three Indexed8 rows only the one with a transparent entry
    // has it.
    const struct
    {
        const char* name;
        QImage image;
        bool alpha;
    } cases[] = {
        {"RGB32", samplePicture(QImage::Format_RGB32), false},
        {"ARGB32", samplePicture(QImage::Format_ARGB32), true},
        {"ARGB32 premultiplied", samplePicture(QImage::Format_ARGB32_Premultiplied), true},
        {"RGBA64", samplePicture(QImage::Format_RGBA64), true},
        {"RGB888", samplePicture(QImage::Format_RGB888), false},
        {"RGB16", samplePicture(QImage::Format_RGB16), false},
        {"Grayscale8", samplePicture(QImage::Format_Grayscale8), false},
        {"Indexed8", samplePicture(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8), false},
        {"Indexed8 few colours",
            samplePicture(QImage::Format_RGB32)
                .convertToFormat(QImage::Format_Indexed8, {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)}),
            false},
        {"Indexed8 with alpha",
            samplePicture(QImage::Format_ARGB32)
                .convertToFormat(QImage::Format_Indexed8, {qRgba(0, 0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)}),
            true},
        {"Mono", samplePicture(QImage::Format_RGB32).convertToFormat(QImage::Format_Mono), false},
        {"MonoLSB", samplePicture(QImage::Format_RGB32).convertToFormat(QImage::Format_MonoLSB), false},
        {"one pixel", QImage(1, 1, QImage::Format_RGB32), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.image.isNull());
        const QByteArray bytes = pictures::encodeBitmap(c.image);
        ASSERT_TRUE(bytes.startsWith("BM"));
        const Header header = headerOf(bytes);
        // The size field in the file header must be the real length, although the decoder itself
        // tolerates a wrong one.
        EXPECT_EQ(header.fileSize, quint32(bytes.size()));
        if (c.alpha) {
            EXPECT_EQ(header.bitsPerPixel, 32);
            // 108 bytes is the size of the version 4 info header, which has a field for the alpha
            // mask; the 40-byte header has none.
            EXPECT_GE(header.infoSize, 108u);
        } else {
            // Opaque pictures must not take 32 bits a pixel, so the fourth byte is spent only
            // where there is alpha.
            EXPECT_LE(header.bitsPerPixel, 24);
        }
        const QImage back = pictures::decodeStoredBitmap(bytes);
        EXPECT_EQ(back.size(), c.image.size());
        EXPECT_EQ(back.hasAlphaChannel(), c.alpha);
        // Exact, including the colour of fully transparent pixels.
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), c.image.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST(Pictures, StoredBitmapIsReadByQtToo)
{
    const QImage image = samplePicture(QImage::Format_RGB32);
    // Naming the format makes Qt use its BMP reader, so the encoder is checked against a reader
    // other than pictures::decodeStoredBitmap.
    const QImage qtRead = QImage::fromData(pictures::encodeBitmap(image), "BMP");
    EXPECT_EQ(qtRead.convertToFormat(QImage::Format_RGB32), image);
}

} // namespace
