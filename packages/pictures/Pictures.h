#pragma once

#include "core/UserFile.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Package pictures: decoded from BMP, PNG or JPEG, stored as complete Windows BMP files.
// Every invalid picture fails with korvane::Error("Bitmap image is not valid"), and so does every
// picture with a side longer than kMaxPictureSide.
namespace korvane::pictures {

// A footprint is drawn for a 160 x 120 box and edited in a 320 x 240 one, shown unscaled: a side of
// 2048 is over six times the larger box, and keeps a stored picture (4 bytes a pixel at most) under
// 16 MiB where a side of 4096 would let each of a row's two pictures reach 64 MiB.
inline constexpr qint64 kMaxPictureSide = 2048;

// The largest file an accepted picture needs: 16-bit RGBA PNG stored without compression, plus room
// for headers, palettes, colour profiles and metadata.
inline constexpr qint64 kMaxPictureFileBytes = kMaxPictureSide * kMaxPictureSide * 8 + (qint64(1) << 20);

// Empty bytes are an empty picture and give a null QImage.
QImage decodePicture(const QByteArray& bytes);

// Only a regular file of at most kMaxPictureFileBytes is read (or with streams read a FIFO or the
// standard input, of which no more than that and a byte are read); other failures to read it
// throw korvane::Error naming the file. The content is judged as decodePicture does, except that
// an empty file is not a picture.
QImage loadPictureFile(const QString& path, Streams streams = Streams::Refused);

// The stored form: a BMP file (starting with "BM") or nothing.
QImage decodeStoredBitmap(const QByteArray& bytes);

// A complete BMP file holding the picture, with its alpha channel when it has one; a null image gives
// empty bytes. A picture over the size limit is refused like an invalid one.
QByteArray encodeBitmap(const QImage& image);

} // namespace korvane::pictures
