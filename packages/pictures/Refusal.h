#pragma once

#include <QtGlobal>

// What the decoders and the encoder refuse, and how.
namespace korvane::pictures::detail {

// Throws the one error of an invalid picture, korvane::Error("Bitmap image is not valid").
[[noreturn]] void refuse();

// True when neither side is empty nor longer than kMaxPictureSide.
bool fitsPictureLimit(qint64 width, qint64 height);

} // namespace korvane::pictures::detail
