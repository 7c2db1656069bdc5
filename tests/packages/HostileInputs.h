#pragma once

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane::testing {

// A BMP of a few bytes declaring a width x height RLE8 picture whose pixel stream ends at once.
QByteArray rleBitmap(int width, int height);
// A real one-bit PNG of that size: a few kilobytes even at 4096 x 4096.
QByteArray monoPng(int width, int height);
// A small PNG whose header, checksum included, claims width x height.
QByteArray pngClaiming(int width, int height);
// A 16 x 16 JPEG whose frame header claims width x height; Qt's reader decodes it at that size.
QByteArray jpegClaiming(int width, int height);

struct RefusedFile
{
    std::string what;
    QString path;
    QString reason; // the whole message when it is the picture refusal, else a part of it
};

// Files that every reader of picture files must refuse, made inside folder.
std::vector<RefusedFile> refusedFiles(const QString& folder);

// The refusal of a picture is exactly "Bitmap image is not valid"; any other names the file in full.
::testing::AssertionResult refusedAsExpected(const QString& message, const RefusedFile& file);

} // namespace korvane::testing
