/*
 * Holds the shared error and size test of the picture code.
 */
#include "packages/pictures/Refusal.h"

#include "core/Error.h"
#include "packages/pictures/Pictures.h"

namespace korvane::pictures::detail {

void refuse()
{
    throw Error(QStringLiteral("Bitmap image is not valid"));
}

bool fitsPictureLimit(qint64 width, qint64 height)
{
    // Both bounds are inclusive: 2048 x 1 passes, 2049 x 1 does not.
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

} // namespace korvane::pictures::detail
