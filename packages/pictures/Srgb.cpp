/*
 * Brings a decoded picture's pixels to sRGB, returning untouched one that is already sRGB or has
 * no valid colour space.
 */
#include "packages/pictures/Srgb.h"

#include <QColorSpace>

namespace korvane::pictures::detail {

QImage toSrgb(QImage image)
{
    const QColorSpace colourSpace = image.colorSpace();
    if (!colourSpace.isValid() || colourSpace == QColorSpace(QColorSpace::SRgb))
        return image;
    // Indexed and one-bit pictures become 32-bit first, keeping any alpha.
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
        || image.format() == QImage::Format_MonoLSB)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.convertToColorSpace(QColorSpace::SRgb);
    return image;
}

} // namespace korvane::pictures::detail
