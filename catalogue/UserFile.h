#pragma once

#include "catalogue/Error.h"

#include <QByteArray>
#include <QString>

namespace korvane {

// What a reader does with a pipe, a FIFO or the program's own standard input.
enum class Streams {
    Refused, // only regular files: the window, where a FIFO without a writer would hang it
    Read, // read to their end, as a command-line tool reads them
};

// A file that could not be read as a whole: missing, not readable, of the wrong kind, larger
// than the limit, or a read that failed. Its content was never judged.
class UnreadableFile : public Error
{
public:
    using Error::Error;
};

// Reads a file a user named, whole. What is not a regular file (a device, a pipe, a folder)
// could give bytes for ever or none, so it is refused before a byte is read, unless streams
// are read: then a FIFO, and any stream /dev/stdin or /dev/fd/N stands for, is read until its
// end. Since neither a stream nor the size a file system reports says how much will come, no
// more than limit + 1 bytes are ever read. noun names the kind of file in the messages
// ("交换文件", "图片文件"). Throws UnreadableFile naming the file with its whole path and the
// reason.
QByteArray readUserFile(const QString& path, qint64 limit, const QString& noun, Streams streams = Streams::Refused);

// The descriptor of this process a name stands for (/dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N) when it is open; -1 for any other name.
int descriptorNamed(const QString& path);

// Reads until the end or until limit + 1 bytes, whichever comes first, so that a caller can tell
// a file longer than the limit without reading further. Returns false (errno set) on a failed read.
bool readAtMost(int descriptor, qint64 limit, QByteArray& bytes);

// A size for a message: "1 GiB", "33 MiB", "100 字节".
QString sizeText(qint64 bytes);

} // namespace korvane
