/*
 * Decodes inside the calling program, then encodes the picture as BMP bytes, passing errors
 * through.
 */
#include "packages/pictures/PictureFile.h"
#include "packages/pictures/Pictures.h"

namespace korvane::pictures {

QByteArray storedPictureOfFile(const QString& path, Streams streams)
{
    return encodeBitmap(loadPictureFile(path, streams));
}

} // namespace korvane::pictures
