#include "packages/pictures/JpegScans.h"

namespace korvane::pictures::detail {

bool hasAtMostJpegScans(QByteArrayView jpeg, int limit)
{
    const auto byteAt = [&](qsizetype offset) { return uchar(jpeg[offset]); };
    int scans = 0;
    qsizetype pos = 2; // past SOI
    // Markers are found as libjpeg finds them: segments are skipped by their length, and anything
    // between them (a scan's coded data, in which a 0xFF byte is followed by 0) is passed over.
    while (pos + 1 < jpeg.size()) {
        if (byteAt(pos) != 0xFF) {
            ++pos;
            continue;
        }
        const uchar marker = byteAt(pos + 1);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length follows
            pos += 2;
            continue;
        }
        if (marker == 0xD9) // EOI: the decoder reads no further
            break;
        if (marker == 0xDA && ++scans > limit)
            return false;
        if (pos + 3 >= jpeg.size())
            break;
        pos += 2 + (qsizetype(byteAt(pos + 2)) << 8 | byteAt(pos + 3));
    }
    return true;
}

} // namespace korvane::pictures::detail
