#include "DecoderFuzzer.h"
#include "packages/pictures/Pictures.h"

// A picture file's content as loadPictureFile judges it once read: BMP, PNG or JPEG by its first bytes.
QImage korvane::pictures::fuzz::fuzzedDecoder(const QByteArray& bytes)
{
    return decodePicture(bytes);
}
