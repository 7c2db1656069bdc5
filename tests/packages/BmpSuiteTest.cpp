/*
 * Runs the picture decoder over a table of bitmap files and over bitmaps built in memory, and
 * checks that it gives the right picture or one fixed refusal. A table row drives the
 * parameterised tests: its file is read and decoded, and the result is measured against the
 * closest reference image within the row's tolerance. The rows that load are also cut short,
 * re-encoded and read again. Shared helpers take plain bytes, so the in-memory bitmaps pass
 * through the same cutting, round-trip and damage checks without needing reference images. A last
 * check on the table keeps it in step with the folders on disk.
 */
#include "Fixtures.h"
#include "ReferenceImage.h"
#include "core/Error.h"
#include "packages/pictures/Pictures.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <vector>

using namespace korvane;
using namespace korvane::testing;

namespace {

// Compared as a whole string, so a change to the decoder's wording fails the refusal tests even
// when the right files are refused.
const QString kRefusal = QStringLiteral("Bitmap image is not valid");

enum class Outcome { Loads, Refused };

struct SuiteFile
{
    // Relative to bmpSuiteDir(), with the folder in front. It is also the key into referenceMap(),
    // the seed for the random damage and the source of the test's name, which relies on a
    // four-character extension.
    const char* path;
    Outcome outcome;
    // Channels narrower or wider than 8 bits are scaled; the reference may round the other way.
    int tolerance = 0;
    // Broken variants of another picture are compared with that picture's reference.
    const char* reference = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and prints the path for a failing parameter,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const SuiteFile& file, std::ostream* os)
{
    *os << file.path;
}

// A row that leaves out the tolerance must match a reference exactly, and one that leaves out the
// reference must have an entry in referenceMap() if it loads.
const SuiteFile kSuite[] = {
    {"good/pal1.bmp", Outcome::Loads},
    {"good/pal1wb.bmp", Outcome::Loads},
    {"good/pal4.bmp", Outcome::Loads},
    {"good/pal4gs.bmp", Outcome::Loads},
    {"good/pal8-0.bmp", Outcome::Loads},
    {"good/pal8.bmp", Outcome::Loads},
    {"good/pal8gs.bmp", Outcome::Loads},
    {"good/pal8nonsquare.bmp", Outcome::Loads},
    {"good/pal8rle.bmp", Outcome::Loads},
    {"good/pal8v4.bmp", Outcome::Loads},
    {"good/pal8w124.bmp", Outcome::Loads},
    {"good/pal8w125.bmp", Outcome::Loads},
    {"good/rgb16-565pal.bmp", Outcome::Loads, 1},
    {"good/rgb16.bmp", Outcome::Loads, 1},
    {"good/rgb16bfdef.bmp", Outcome::Loads, 1},
    {"good/rgb24.bmp", Outcome::Loads},
    {"good/rgb32.bmp", Outcome::Loads},
    {"good/rgb32bfdef.bmp", Outcome::Loads},

    {"questionable/pal1p1.bmp", Outcome::Loads},
    {"questionable/pal2color.bmp", Outcome::Loads},
    {"questionable/pal4rletrns.bmp", Outcome::Loads},
    {"questionable/pal8os2-hs.bmp", Outcome::Loads},
    {"questionable/pal8os2-sz.bmp", Outcome::Loads},
    {"questionable/pal8os2sp.bmp", Outcome::Loads},
    {"questionable/pal8os2v2-40sz.bmp", Outcome::Loads},
    {"questionable/pal8os2v2-sz.bmp", Outcome::Loads},
    {"questionable/pal8os2v2.bmp", Outcome::Loads},
    {"questionable/pal8rlecut.bmp", Outcome::Loads},
    {"questionable/rgb16-231.bmp", Outcome::Loads, 1},
    {"questionable/rgb16faketrns.bmp", Outcome::Loads, 1},
    {"questionable/rgb24largepal.bmp", Outcome::Loads},
    {"questionable/rgb24png.bmp", Outcome::Loads},
    {"questionable/rgb24prof.bmp", Outcome::Loads},
    // The colours only match once the embedded profile is applied; its gamma 2.2 curves are not quite sRGB's.
    {"questionable/rgb24prof2.bmp", Outcome::Loads, 10},
    {"questionable/rgb32-111110.bmp", Outcome::Loads, 1},
    {"questionable/rgb32-7187.bmp", Outcome::Loads, 1},
    {"questionable/rgb32-xbgr.bmp", Outcome::Loads},
    {"questionable/rgb32fakealpha.bmp", Outcome::Loads},
    {"questionable/rgba16-1924.bmp", Outcome::Loads, 1},
    {"questionable/rgba16-4444.bmp", Outcome::Loads, 1},
    {"questionable/rgba16-5551.bmp", Outcome::Loads, 1},
    {"questionable/rgba32-1.bmp", Outcome::Loads},
    {"questionable/rgba32-2.bmp", Outcome::Loads},
    {"questionable/rgba32-61754.bmp", Outcome::Loads, 1},
    {"questionable/rgba32-81284.bmp", Outcome::Loads, 1},
    {"questionable/rgba32abf.bmp", Outcome::Loads},
    {"questionable/rgba32h56.bmp", Outcome::Loads},

    {"bad/badbitcount.bmp", Outcome::Refused},
    {"bad/baddens1.bmp", Outcome::Loads, 0, "pal1.pam"},
    {"bad/baddens2.bmp", Outcome::Loads, 0, "pal1.pam"},
    {"bad/badfilesize.bmp", Outcome::Loads, 0, "pal1.pam"},
    {"bad/badheadersize.bmp", Outcome::Refused},
    {"bad/badplanes.bmp", Outcome::Refused},
    {"bad/badrle.bmp", Outcome::Refused},
    {"bad/badrle4.bmp", Outcome::Refused},
    {"bad/badrle4ter.bmp", Outcome::Refused},
    {"bad/badrlebis.bmp", Outcome::Refused},
    {"bad/rgb16-880.bmp", Outcome::Loads},
    {"bad/rletopdown.bmp", Outcome::Refused},
    {"bad/shortfile.bmp", Outcome::Refused},
};

// A reference named in the row replaces the map's list altogether. The result is empty when
// neither knows the file, and the caller has to check for that.
QStringList referencesFor(const SuiteFile& file)
{
    if (file.reference)
        return {QString::fromLatin1(file.reference)};
    QStringList names;
    // Taken by value because replace() changes the string in place. The map names PNG files while
    // the comparison reads PAM files, so "x.png" becomes "x.pam".
    for (QString name : referenceMap().value(QString::fromLatin1(file.path)))
        names << name.replace(QLatin1String(".png"), QLatin1String(".pam"));
    return names;
}

// The difference to the closest of the acceptable renderings.
int bestDifference(const QImage& image, const QStringList& references)
{
    // One more than two 8-bit channels can differ by, so an empty list of references can't pass
    // for a match. With references that differ by 12 and by 1, the result is 1.
    int best = 256;
    for (const QString& name : references) {
        const QImage reference = readPam(bmpSuiteDir() + "reference/" + name);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and can't stand
        // in a function that returns int.
        EXPECT_FALSE(reference.isNull()) << name.toStdString();
        best = std::min(best, maxChannelDifference(image, reference));
    }
    return best;
}

// Turns both outcomes into text, so that one comparison with kRefusal covers them. A picture that
// loads unexpectedly shows up in the failure as, say, "loaded 127x64". Exceptions other than Error
// pass through and fail the test.
QString refusalOf(const QByteArray& bytes)
{
    try {
        const QImage image = pictures::decodeStoredBitmap(bytes);
        return QStringLiteral("loaded %1x%2").arg(image.width()).arg(image.height());
    } catch (const Error& error) {
        return error.message();
    }
}

class BmpSuite : public ::testing::TestWithParam<SuiteFile>
{
protected:
    void SetUp() override { KORVANE_NEED_FIXTURES("bmp"); }
};

// The files we read, for the tests that change a readable file.
class ReadableBmp : public ::testing::TestWithParam<SuiteFile>
{
protected:
    void SetUp() override { KORVANE_NEED_FIXTURES("bmp"); }
};

// Chosen by outcome and not by folder, so files under "bad" that still load, such as
// bad/baddens1.bmp, are included.
std::vector<SuiteFile> readableFiles()
{
    std::vector<SuiteFile> files;
    std::copy_if(std::begin(kSuite), std::end(kSuite), std::back_inserter(files),
        [](const SuiteFile& file) { return file.outcome == Outcome::Loads; });
    return files;
}

TEST_P(BmpSuite, GivesTheExpectedPictureOrRefusal)
{
    const SuiteFile& file = GetParam();
    const QByteArray bytes = readFile(bmpSuiteDir() + file.path);

    if (file.outcome == Outcome::Refused) {
        EXPECT_EQ(refusalOf(bytes), kRefusal);
        return;
    }

    QImage image;
    // The image is declared outside the macro so that it outlives the statement the macro wraps.
    ASSERT_NO_THROW(image = pictures::decodeStoredBitmap(bytes));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), declaredSize(bytes));

    const QStringList references = referencesFor(file);
    // Stops here with the file's name; otherwise a missing map entry would look like a picture
    // that is wrong by 256.
    ASSERT_FALSE(references.isEmpty()) << "no reference rendering for " << file.path;
    EXPECT_LE(bestDifference(image, references), file.tolerance);
}

TEST_P(BmpSuite, DecodesTheSameThroughEveryEntryPoint)
{
    const SuiteFile& file = GetParam();
    const QString path = bmpSuiteDir() + file.path;
    const QByteArray bytes = readFile(path);
    if (file.outcome == Outcome::Refused) {
        // Only the type of the exception is checked for these two entry points; the message is
        // checked through decodeStoredBitmap in the test above.
        EXPECT_THROW(pictures::decodePicture(bytes), Error);
        EXPECT_THROW(pictures::loadPictureFile(path), Error);
        return;
    }
    const QImage stored = pictures::decodeStoredBitmap(bytes);
    // Exact equality without the row's tolerance: the entry points must agree with each other,
    // however the reference rounds.
    EXPECT_EQ(pictures::decodePicture(bytes), stored);
    EXPECT_EQ(pictures::loadPictureFile(path), stored);
}

// A file cut short anywhere, in the headers, the palette or the pixels, is refused.
void expectRefusedWhenCutShort(const QByteArray& bytes)
{
    // A BMP file keeps the offset of its pixels at byte 10 and the size of its second header at
    // byte 14, both as little-endian 32-bit numbers. The input must therefore have at least 18
    // bytes.
    const auto pixelOffset = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + 10));
    const auto headerEnd = qsizetype(14) + qsizetype(qFromLittleEndian<quint32>(bytes.constData() + 14));
    // The cuts fall after the signature, one byte short of the 14-byte file header, inside the
    // second header, one byte before its end, one byte before the pixels, halfway through the
    // pixels and one byte before the end. With a 40-byte header, pixels at 62 and 318 bytes in
    // all, the last four lengths are 53, 61, 190 and 317.
    for (qsizetype length : {qsizetype(2), qsizetype(13), qsizetype(20), headerEnd - 1, pixelOffset - 1,
             (pixelOffset + bytes.size()) / 2, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(refusalOf(bytes.left(length)), kRefusal);
    }
}

TEST_P(ReadableBmp, RefusesTheFileCutShort)
{
    expectRefusedWhenCutShort(readFile(bmpSuiteDir() + GetParam().path));
}

// Re-encoding what was read and reading it again keeps the pixels.
void expectStoreRoundTrip(const QByteArray& bytes)
{
    const QImage image = pictures::decodeStoredBitmap(bytes);
    // Measured against the first decoding and not a reference, so no rounding allowance is needed
    // and the difference must be zero.
    const QImage again = pictures::decodeStoredBitmap(pictures::encodeBitmap(image));
    EXPECT_EQ(maxChannelDifference(again, image), 0);
}

TEST_P(ReadableBmp, SurvivesAStoreRoundTrip)
{
    expectStoreRoundTrip(readFile(bmpSuiteDir() + GetParam().path));
}

// Random damage to the headers and palette gives a picture of the size the damaged header declares,
// or the refusal; never anything else.
void expectRandomDamageLoadsOrIsRefused(const QByteArray& original, const char* seed)
{
    // Seeded from the name, so a file gets the same sequence of damage on each run and a failure
    // can be repeated.
    QRandomGenerator random(qHash(QByteArray(seed)));
    for (int round = 0; round < 150; ++round) {
        QByteArray bytes = original;
        // One to four bytes are overwritten. A position can come up twice and a new value can
        // equal the old one, so a round may leave the file as it was.
        const int changes = 1 + random.bounded(4);
        for (int i = 0; i < changes; ++i) {
            // Mostly the headers, sometimes the pixels.
            const qsizetype span = random.bounded(4) == 0 ? bytes.size() : std::min<qsizetype>(bytes.size(), 128);
            // bounded(n) gives 0 to n - 1, which keeps the index inside the array as long as the
            // file isn't empty. Three times in four the span is the first 128 bytes, or the whole
            // file if it is shorter.
            bytes[random.bounded(int(span))] = char(random.bounded(256));
        }
        // About one round in eight also loses its tail. The new length is below the old one and
        // can be zero.
        if (random.bounded(8) == 0)
            bytes.truncate(random.bounded(int(bytes.size())));
        SCOPED_TRACE(bytes.left(64).toHex().toStdString());
        try {
            const QImage image = pictures::decodeStoredBitmap(bytes);
            ASSERT_FALSE(image.isNull());
            // The expected size is read from the damaged bytes, because a changed width or height
            // can still describe a readable picture.
            ASSERT_EQ(image.size(), declaredSize(bytes));
        } catch (const Error& error) {
            ASSERT_EQ(error.message(), kRefusal);
        }
    }
}

TEST_P(BmpSuite, SurvivesRandomDamage)
{
    // Refused files take part too, since either outcome is accepted here.
    expectRandomDamageLoadsOrIsRefused(readFile(bmpSuiteDir() + GetParam().path), GetParam().path);
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, so
// "good/pal8-0.bmp" becomes "good_pal8_0". Paths that differ only in punctuation would end up with
// the same name, which GoogleTest rejects.
std::string testName(const ::testing::TestParamInfo<SuiteFile>& info)
{
    std::string name = info.param.path;
    name = name.substr(0, name.size() - 4);
    for (char& c : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can have.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, BmpSuite, ::testing::ValuesIn(kSuite), testName);
INSTANTIATE_TEST_SUITE_P(Files, ReadableBmp, ::testing::ValuesIn(readableFiles()), testName);

// Works in both directions: each file found must be listed, and the counts must agree, so a row
// without a file or a row entered twice fails as well.
TEST(BmpSuiteTable, CoversEverySuiteFile)
{
    KORVANE_NEED_FIXTURES("bmp");
    QSet<QString> listed;
    for (const SuiteFile& file : kSuite)
        listed.insert(QString::fromLatin1(file.path));
    int found = 0;
    for (const QString set : {"good", "questionable", "bad"}) {
        for (const QString& name : QDir(bmpSuiteDir() + set).entryList({"*.bmp"}, QDir::Files)) {
            ++found;
            EXPECT_TRUE(listed.contains(set + '/' + name)) << (set + '/' + name).toStdString();
        }
    }
    EXPECT_EQ(found, int(std::size(kSuite)));
}

// The same pictures stored top-down, through each of the decoding paths.
TEST(BmpTopDown, ReadsRowsFromTheTop)
{
    KORVANE_NEED_FIXTURES("bmp");
    // The tolerances repeat those in kSuite for the same paths and have to be changed together
    // with them.
    const struct
    {
        const char* path;
        int tolerance;
    } files[] = {
        {"good/pal1.bmp", 0},
        {"good/pal4.bmp", 0},
        {"good/pal8.bmp", 0},
        {"good/rgb16.bmp", 1},
        {"good/rgb24.bmp", 0},
        {"good/rgb32bfdef.bmp", 0},
        {"questionable/pal2color.bmp", 0},
        {"questionable/rgba32-1.bmp", 0},
        {"questionable/rgb32-7187.bmp", 1},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        const QByteArray bytes = readFile(bmpSuiteDir() + file.path);
        const QImage image = pictures::decodeStoredBitmap(toTopDown(bytes));
        // The reference is the one for the unflipped file: reversing the stored rows and marking
        // the file as top-down must leave the picture the same. The temporary row names no
        // reference of its own, so the lookup goes through referenceMap().
        EXPECT_LE(bestDifference(image, referencesFor({file.path, Outcome::Loads})), file.tolerance);
    }
}

// The same checks on bitmaps of the project's own making.
class OwnBmp : public ::testing::TestWithParam<OwnBitmap>
{ };

TEST_P(OwnBmp, DecodesTheSameThroughEveryEntryPoint)
{
    const QImage stored = pictures::decodeStoredBitmap(GetParam().bytes);
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored.size(), declaredSize(GetParam().bytes));
    EXPECT_EQ(pictures::decodePicture(GetParam().bytes), stored);
}

TEST_P(OwnBmp, ReadsRowsFromTheTop)
{
    const QImage image = pictures::decodeStoredBitmap(GetParam().bytes);
    // With no reference image to compare with, the bottom-up decoding of the same bitmap serves as
    // the expected picture.
    EXPECT_EQ(maxChannelDifference(pictures::decodeStoredBitmap(toTopDown(GetParam().bytes)), image), 0);
}

TEST_P(OwnBmp, RefusesTheFileCutShort)
{
    expectRefusedWhenCutShort(GetParam().bytes);
}

TEST_P(OwnBmp, SurvivesAStoreRoundTrip)
{
    expectStoreRoundTrip(GetParam().bytes);
}

TEST_P(OwnBmp, SurvivesRandomDamage)
{
    expectRandomDamageLoadsOrIsRefused(GetParam().bytes, GetParam().name);
}

// The names are passed on unchanged, so those from ownBitmaps() must be unique and already fit
// GoogleTest's rules.
INSTANTIATE_TEST_SUITE_P(Own, OwnBmp, ::testing::ValuesIn(ownBitmaps()),
    [](const ::testing::TestParamInfo<OwnBitmap>& info) { return std::string(info.param.name); });

} // namespace
