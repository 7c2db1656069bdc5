#pragma once

#include <QByteArray>
#include <QString>

namespace korvane {

// Reads a file a user named, whole. What is not a regular file (a device, a pipe, a folder)
// could give bytes for ever or none, so it is refused before a byte is read; and since the size
// a file system reports may be wrong, no more than limit + 1 bytes are ever read. noun names the
// kind of file in the messages ("交换文件", "图片文件"). Throws korvane::Error naming the file
// with its whole path and the reason.
QByteArray readUserFile(const QString& path, qint64 limit, const QString& noun);

// Reads until the end or until limit + 1 bytes, whichever comes first, so that a caller can tell
// a file longer than the limit without reading further. Returns false (errno set) on a failed read.
bool readAtMost(int descriptor, qint64 limit, QByteArray& bytes);

// A size for a message: "1 GiB", "33 MiB", "100 字节".
QString sizeText(qint64 bytes);

} // namespace korvane
