#include "AcceptedPicture.h"

using namespace korvane::pictures;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceQtMessages();
    return 0;
}

// The stored form: what a blob column holds, read by the BMP reader alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (const auto image = fuzz::decodedOrRefused([&] { return decodeStoredBitmap(bytes); }))
        fuzz::checkAccepted(bytes, *image);
    return 0;
}
