#include "AcceptedPicture.h"

using namespace korvane::pictures;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceQtMessages();
    return 0;
}

// A picture file's content as loadPictureFile judges it once read: BMP, PNG or JPEG by its first bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (const auto image = fuzz::decodedOrRefused([&] { return decodePicture(bytes); }))
        fuzz::checkAccepted(bytes, *image);
    return 0;
}
