/*
 * Counts the limit in bytes before decoding; the ellipsis comes on top of it.
 */
#include "core/Excerpt.h"

#include <algorithm>

namespace korvane {

QString excerpt(QByteArrayView utf8, qsizetype limit)
{
    QString text = QString::fromUtf8(utf8.first(std::min(utf8.size(), limit)));
    if (utf8.size() > limit)
        text += QChar(0x2026);
    return text;
}

} // namespace korvane
