#pragma once

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace korvane::testing {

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

} // namespace korvane::testing
