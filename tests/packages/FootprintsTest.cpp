/*
 * Checks the drawn package footprints in three forms: as drawn in memory, as shipped in the source
 * tree and as written by the generator program. The list from standardFootprints() is the
 * yardstick for all of them, giving both the pictures and the file names expected. Pictures are
 * compared as decoded pixels, so a different but equivalent file encoding does not fail a test.
 */
#include "packages/footprints/Footprints.h"

#include "ReferenceImage.h"
#include "packages/pictures/Pictures.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::testing;

namespace {

QString shippedDir()
{
    // The macro has to expand to a string literal, since it is joined to the path at compile time.
    // The trailing slash lets callers append a file name directly.
    return QStringLiteral(KORVANE_SOURCE_DIR "/packages/footprints/bmp/");
}

QSet<QString> bmpNames(const QString& dir)
{
    // A missing folder gives an empty list, which then shows up as a difference in names.
    const QStringList names = QDir(dir).entryList({"*.bmp"}, QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

QSet<QString> expectedNames()
{
    QSet<QString> names;
    for (const auto& footprint : footprints::standardFootprints())
        names.insert(footprint.name + ".bmp");
    return names;
}

// QRect's right() and bottom() are the last column and row inside it, hence the <= in both loops.
// The area must lie within the image, and colours have to match exactly, alpha included.
int count(const QImage& image, QRgb colour, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == colour;
    }
    return n;
}

TEST(Footprints, CoverTheCommonPackages)
{
    QSet<QString> names;
    for (const auto& footprint : footprints::standardFootprints()) {
        // The name becomes the file name, so a duplicate would overwrite another picture, and the
        // set in expectedNames() would hide it.
        EXPECT_FALSE(names.contains(footprint.name)) << footprint.name.toStdString();
        names.insert(footprint.name);
    }
    // A minimum, not the full list: further footprints do not fail the test.
    for (const char* name : {"SOT-23", "SOT-23-5", "SOT-23-6", "SOT-89", "SOT-223", "SOT-323", "SOT-363", "SC-70",
             "SOD-123", "SOD-323", "SOD-523", "SMA", "SMB", "SMC", "0402", "0603", "0805", "1206", "MELF", "MiniMELF"})
        EXPECT_TRUE(names.contains(name)) << name;
}

TEST(Footprints, AreSmallFlatPicturesOfTheLookupBoxSize)
{
    for (const auto& footprint : footprints::standardFootprints()) {
        SCOPED_TRACE(footprint.name.toStdString());
        const QImage picture = footprints::drawFootprint(footprint);
        EXPECT_EQ(picture.size(), QSize(footprints::kPictureWidth, footprints::kPictureHeight));
        EXPECT_LE(picture.colorCount(), 16);
        EXPECT_FALSE(picture.hasAlphaChannel());

        const QByteArray stored = pictures::encodeBitmap(picture);
        EXPECT_LE(stored.size(), 60 * 1024);
        // QImage's equality also looks at the pixel format, so both sides are brought to RGB32
        // before comparing.
        EXPECT_EQ(pictures::decodeStoredBitmap(stored).convertToFormat(QImage::Format_RGB32),
            picture.convertToFormat(QImage::Format_RGB32));

        // Pads and marker inside the drawing, the name in the title band; nothing spills past the frame.
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        // Covers rows 22 to 101 without the outermost columns. Further down, paper must take up
        // less than 85 percent of it.
        const QRect drawing(1, 22, rgb.width() - 2, 80);
        QSet<QRgb> colours;
        for (int y = 0; y < rgb.height(); ++y) {
            for (int x = 0; x < rgb.width(); ++x)
                colours.insert(rgb.pixel(x, y));
        }
        EXPECT_GE(colours.size(), 6);
        // Paper and frame colours are sampled from the picture, not fixed here. The counts below
        // rely on (3, 3) staying clear of the title text and on (0, 0) belonging to the frame.
        const QRgb paper = rgb.pixel(3, 3);
        const QRgb frame = rgb.pixel(0, 0);
        EXPECT_NE(frame, paper);
        // A single pixel of another colour in the top row brings the count below the width; the
        // next line does the same for the bottom row.
        EXPECT_EQ(count(rgb, frame, QRect(0, 0, rgb.width(), 1)), rgb.width());
        EXPECT_EQ(count(rgb, frame, QRect(0, rgb.height() - 1, rgb.width(), 1)), rgb.width());
        const QRect title(1, 1, rgb.width() - 2, 20);
        // Area minus paper leaves the pixels covered by the name, in rows 1 to 20.
        EXPECT_GT(title.width() * title.height() - count(rgb, paper, title), 60);
        // The part fills a fair share of its area.
        EXPECT_LT(count(rgb, paper, drawing), drawing.width() * drawing.height() * 85 / 100);
    }
}

// The shipped pictures are what the generator draws today.
TEST(Footprints, ShippedPicturesMatchTheDrawing)
{
    // Comparing sets reports a leftover picture of a removed footprint as well as a missing one.
    EXPECT_EQ(bmpNames(shippedDir()), expectedNames());
    for (const auto& footprint : footprints::standardFootprints()) {
        SCOPED_TRACE(footprint.name.toStdString());
        const QImage shipped = pictures::loadPictureFile(shippedDir() + footprint.name + ".bmp");
        EXPECT_EQ(shipped.convertToFormat(QImage::Format_RGB32),
            footprints::drawFootprint(footprint).convertToFormat(QImage::Format_RGB32));
    }
}

TEST(Footprints, GeneratorWritesEveryPicture)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This subfolder is not created here, so the generator has to make it.
    const QString out = dir.filePath("pictures");
    QProcess generator;
    generator.start(QStringLiteral(KORVANE_FOOTPRINTS_EXE), {out});
    // -1 waits without a time limit. The result is false if the program could not be started.
    ASSERT_TRUE(generator.waitForFinished(-1));
    // The exit code means something only after a normal exit, so this comes before it.
    ASSERT_EQ(generator.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();

    EXPECT_EQ(bmpNames(out), expectedNames());
    for (const QString& name : expectedNames()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(pictures::decodeStoredBitmap(readFile(out + "/" + name)),
            pictures::decodeStoredBitmap(readFile(shippedDir() + name)));
    }
}

TEST(Footprints, GeneratorNeedsAnOutputFolder)
{
    QProcess generator;
    generator.start(QStringLiteral(KORVANE_FOOTPRINTS_EXE), {});
    // Required first, so that a program that failed to start is not mistaken for one that rejected
    // its arguments.
    ASSERT_TRUE(generator.waitForFinished(-1));
    EXPECT_NE(generator.exitCode(), 0);
    EXPECT_TRUE(generator.readAllStandardError().contains("usage"));
}

} // namespace
