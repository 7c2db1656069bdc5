#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::pictures::detail {

// Reads until the end or until limit + 1 bytes, whichever comes first, so a caller can tell a file
// longer than the limit without reading any further; the size the file reports is not trusted.
// A failed read throws korvane::Error naming shownName.
QByteArray readAtMost(int descriptor, qint64 limit, const QString& shownName);

} // namespace korvane::pictures::detail
