#pragma once

#include "core/UserFile.h"

#include <QByteArray>
#include <QString>

// What the starter and the package command store for a picture file. Two builds of it exist and
// each program links one: the window decodes in its own code (PictureFileDirect.cpp), while
// korvane-cli, which starts without Qt Gui, loads the decoders as a module on first use
// (module/PictureModuleLoader.cpp).
namespace korvane::pictures {

// The stored form (a complete BMP file) of the BMP, PNG or JPEG file at path, read as
// loadPictureFile reads it. Throws korvane::Error with the reason, as loadPictureFile and
// encodeBitmap do, or naming the module that could not be loaded.
QByteArray storedPictureOfFile(const QString& path, Streams streams);

} // namespace korvane::pictures
