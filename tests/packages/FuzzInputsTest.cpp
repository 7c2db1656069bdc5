#include "QtPrinters.h"
#include "ReferenceImage.h"
#include "core/Error.h"
#include "packages/pictures/Pictures.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::testing;

// The picture fuzzers' inputs kept in the tree (packages/pictures/fuzz): the seeds all load, so that
// the fuzzers start from pictures the decoders accept, and what the fuzzers demand holds for them.
namespace {

const QString kRefusal = QStringLiteral("Bitmap image is not valid");

QFileInfoList filesIn(const QString& folder)
{
    const QDir dir(QStringLiteral(KORVANE_SOURCE_DIR "/") + folder);
    EXPECT_TRUE(dir.exists()) << dir.path().toStdString();
    return dir.entryInfoList(QDir::Files, QDir::Name);
}

// Storing an accepted picture and reading it back gives the same pixels.
void expectStoredUnchanged(const QImage& image)
{
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(image.width(), pictures::kMaxPictureSide);
    EXPECT_LE(image.height(), pictures::kMaxPictureSide);
    const QImage again = pictures::decodeStoredBitmap(pictures::encodeBitmap(image));
    EXPECT_EQ(maxChannelDifference(again, image), 0);
}

TEST(PictureFuzzCorpus, EveryBmpSeedIsAStoredPicture)
{
    const QFileInfoList seeds = filesIn(QStringLiteral("packages/pictures/fuzz/corpus/bmp"));
    EXPECT_FALSE(seeds.isEmpty());
    for (const QFileInfo& info : seeds) {
        SCOPED_TRACE(info.fileName().toStdString());
        const QByteArray bytes = readFile(info.filePath());
        QImage image;
        ASSERT_NO_THROW(image = pictures::decodeStoredBitmap(bytes));
        EXPECT_EQ(image.size(), declaredSize(bytes));
        expectStoredUnchanged(image);
    }
}

TEST(PictureFuzzCorpus, EveryPngAndJpegSeedIsAPictureFile)
{
    const QFileInfoList seeds = filesIn(QStringLiteral("packages/pictures/fuzz/corpus/png-jpeg"));
    EXPECT_FALSE(seeds.isEmpty());
    for (const QFileInfo& info : seeds) {
        SCOPED_TRACE(info.fileName().toStdString());
        const QByteArray bytes = readFile(info.filePath());
        QImage image;
        ASSERT_NO_THROW(image = pictures::decodePicture(bytes));
        expectStoredUnchanged(image);
    }
}

// Inputs that once broke a decoder, kept as the fuzzers found them: read both as a picture file and as a
// stored picture, each is refused with the one refusal or gives a picture that is stored unchanged. The
// sanitizer build runs them too.
TEST(PictureFuzzRegressions, EveryFileIsRefusedOrStoredUnchanged)
{
    for (const QFileInfo& info : filesIn(QStringLiteral("tests/packages/fuzz-regressions"))) {
        SCOPED_TRACE(info.fileName().toStdString());
        const QByteArray bytes = readFile(info.filePath());
        for (const auto decode : {&pictures::decodePicture, &pictures::decodeStoredBitmap}) {
            QImage image;
            try {
                image = decode(bytes);
            } catch (const Error& error) {
                EXPECT_EQ(error.message(), kRefusal);
                continue;
            }
            expectStoredUnchanged(image);
        }
    }
}

} // namespace
