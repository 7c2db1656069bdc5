#pragma once

#include <QByteArrayView>
#include <QString>

namespace korvane {

// The beginning of UTF-8 bytes as a message quotes them (a name in a file, a piece of its text):
// at most limit bytes, and an ellipsis when there were more.
QString excerpt(QByteArrayView utf8, qsizetype limit);

} // namespace korvane
