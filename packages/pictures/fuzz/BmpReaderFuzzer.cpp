#include "DecoderFuzzer.h"
#include "packages/pictures/Pictures.h"

// The stored form: what a blob column holds, read by the BMP reader alone.
QImage korvane::pictures::fuzz::fuzzedDecoder(const QByteArray& bytes)
{
    return decodeStoredBitmap(bytes);
}
