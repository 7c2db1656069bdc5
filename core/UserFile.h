#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QString>
#include <optional>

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

// A file a user named, opened for reading in pieces after the checks readUserFile makes: what
// is not a regular file is refused unless streams are read, and a regular file larger than the
// limit is refused before a byte is read. No more than limit + 1 bytes are ever read.
class UserFileReader
{
public:
    // Throws UnreadableFile, as readUserFile does.
    UserFileReader(const QString& path, qint64 limit, const QString& noun, Streams streams = Streams::Refused);
    ~UserFileReader();
    UserFileReader(const UserFileReader&) = delete;
    UserFileReader& operator=(const UserFileReader&) = delete;

    // Reads up to most bytes into into; 0 once the file has ended. Throws UnreadableFile for a
    // failed read and once more than the limit has come.
    qint64 read(char* into, qint64 most);
    // Reads the rest, up to the limit.
    QByteArray readAll();
    // The size the file system gives for a regular file; none for a stream.
    std::optional<qint64> reportedSize() const { return m_reportedSize; }

private:
    QString failedRead(int error) const;
    QString tooLarge() const;

    int m_descriptor = -1;
    bool m_owned = false;
    qint64 m_limit = 0;
    qint64 m_read = 0;
    std::optional<qint64> m_reportedSize;
    QString m_noun;
    QString m_shown;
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
