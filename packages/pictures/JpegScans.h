#pragma once

#include <QByteArrayView>

namespace korvane::pictures::detail {

// A progressive JPEG is decoded scan by scan, each over the whole picture: a file of a few bytes a scan
// keeps the decoder busy for minutes. Real encoders write about ten scans.
inline constexpr int kMaxJpegScans = 500;
bool hasAtMostJpegScans(QByteArrayView jpeg, int limit);

} // namespace korvane::pictures::detail
