#pragma once

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <ostream>
#include <vector>

namespace korvane::testing {

// The BMP suite, a fixture folder outside the repository.
QString bmpSuiteDir();
QByteArray readFile(const QString& path);

// The suite's reference renderings (PAM, 8 or 16 bits a channel) as 16-bit RGBA.
QImage readPam(const QString& path);

// MAP.tsv: "good/pal8.bmp" -> reference file names (any one is an acceptable rendering).
QMap<QString, QStringList> referenceMap();

// The picture size a BMP header declares, or an invalid size when the header is too short to say.
QSize declaredSize(const QByteArray& bmp);

// Largest difference of any channel at 8 bits; pixels transparent in both count as equal.
int maxChannelDifference(const QImage& decoded, const QImage& reference);

// Rows reversed and the height negated: the same picture stored top-down.
QByteArray toTopDown(const QByteArray& bmp);

// A picture with every kind of pixel: colours, greys, half and full transparency.
QImage samplePicture(QImage::Format format);

// Bitmaps of the project's own making, which every clone has: what its writer gives for the sample
// picture in several forms, and a shipped footprint.
struct OwnBitmap
{
    const char* name;
    QByteArray bytes;
};
std::vector<OwnBitmap> ownBitmaps();
inline void PrintTo(const OwnBitmap& bitmap, std::ostream* os)
{
    *os << bitmap.name;
}

} // namespace korvane::testing
