#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Package pictures: decoded from BMP, PNG or JPEG, stored as complete Windows BMP files.
// Every invalid picture fails with korvane::Error("Bitmap image is not valid").
namespace korvane::pictures {

// Empty bytes are an empty picture and give a null QImage.
QImage decodePicture(const QByteArray& bytes);

// Failing to read the file throws korvane::Error naming the file; the content is judged as decodePicture does.
QImage loadPictureFile(const QString& path);

// The stored form: a BMP file (starting with "BM") or nothing.
QImage decodeStoredBitmap(const QByteArray& bytes);

// A complete BMP file holding the picture, with its alpha channel when it has one; a null image gives empty bytes.
QByteArray encodeBitmap(const QImage& image);

} // namespace korvane::pictures
