#include "DecoderFuzzer.h"

#include "core/Error.h"
#include "packages/pictures/Pictures.h"

#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

// What both picture fuzzers demand of the decoders, beyond not crashing, hanging or running away
// with memory.
namespace korvane::pictures::fuzz {

namespace {

QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Qt's image readers warn about every damaged file; at the fuzzer's pace nothing else would be seen.
void silenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type == QtFatalMsg)
            std::abort();
    });
}

// A picture is decoded or refused with the one refusal; any other error is a finding.
template <typename Decode> std::optional<QImage> decodedOrRefused(Decode decode)
{
    try {
        return decode();
    } catch (const korvane::Error& error) {
        if (error.message() != QLatin1String("Bitmap image is not valid"))
            std::abort();
        return std::nullopt;
    }
}

// Pixels only: a picture converted to sRGB is marked so, its stored form has no colour space at all.
bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    const QImage first = a.convertToFormat(QImage::Format_ARGB32);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32);
    const auto rowBytes = size_t(first.width()) * 4;
    for (int y = 0; y < first.height(); ++y) {
        if (std::memcmp(first.constScanLine(y), second.constScanLine(y), rowBytes) != 0)
            return false;
    }
    return true;
}

// An accepted picture fits the size limit, and storing it and reading the stored form back gives the
// same pixels: the round trip the package page makes when it stores a loaded picture.
void checkAccepted(const QByteArray& bytes, const QImage& image)
{
    if (image.isNull() != bytes.isEmpty())
        std::abort();
    if (image.isNull())
        return;
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide)
        std::abort();
    if (!samePixels(decodeStoredBitmap(encodeBitmap(image)), image))
        std::abort();
}

} // namespace

} // namespace korvane::pictures::fuzz

using namespace korvane::pictures;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (const auto image = fuzz::decodedOrRefused([&] { return fuzz::fuzzedDecoder(bytes); }))
        fuzz::checkAccepted(bytes, *image);
    return 0;
}
