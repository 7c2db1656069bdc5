/*
 * Reads a file named by a user whole into memory under a byte limit, and reports what goes wrong
 * as an UnreadableFile with a translated message. readUserFile takes either a descriptor the
 * process already has or one it opens, asks fstat what that descriptor really is, and leaves the
 * reading to readAtMost. The limit is tested twice: against the reported size before reading, and
 * against the bytes that came. No state is kept between calls; errno carries the reason from a
 * failed call to its message.
 */
#include "catalogue/UserFile.h"

#include "catalogue/Error.h"
#include "catalogue/FileName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

// Closes an opened file on each way out of readUserFile, the throwing ones included. It cannot be
// copied, as two owners would close the same number twice.
class FileDescriptor
{
public:
    // owned: false for a descriptor the process had before (its standard input, say).
    explicit FileDescriptor(int descriptor, bool owned = true)
        : m_descriptor(descriptor)
        , m_owned(owned)
    { }
    ~FileDescriptor()
    {
        // A failed open is held as a negative number and has nothing to close.
        if (m_descriptor >= 0 && m_owned)
            ::close(m_descriptor);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_descriptor; }

private:
    int m_descriptor;
    bool m_owned;
};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QCoreApplication::translate("korvane", "文件夹");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QCoreApplication::translate("korvane", "设备");
    if (S_ISFIFO(mode))
        return QCoreApplication::translate("korvane", "命名管道（FIFO）");
    if (S_ISSOCK(mode))
        return QCoreApplication::translate("korvane", "套接字");
    return QCoreApplication::translate("korvane", "特殊文件");
}

} // namespace

// Takes the largest unit that divides the size exactly, so no message rounds: 33 << 20 gives "33
// MiB", 1536 << 20 stays "1536 MiB" as it is no whole number of GiB, and 1000 is given in bytes.
QString sizeText(qint64 bytes)
{
    if (bytes % (qint64(1) << 30) == 0)
        return QStringLiteral("%1 GiB").arg(bytes >> 30);
    if (bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    return QCoreApplication::translate("korvane", "%1 字节").arg(bytes);
}

// Appends to what bytes already holds, which counts towards the limit too. Between rounds, filled
// is the number of valid bytes, whatever size the array has been given.
bool readAtMost(int descriptor, qint64 limit, QByteArray& bytes)
{
    constexpr qint64 chunk = 1 << 20;
    qint64 filled = bytes.size();
    while (filled <= limit) {
        // With a limit of 100 and nothing read, 101 bytes are asked for: a file of 100 ends on the
        // next read, a longer one fills all 101 and ends the loop.
        const qint64 wanted = std::min(chunk, limit + 1 - filled);
        bytes.resize(qsizetype(filled + wanted));
        const ssize_t got = ::read(descriptor, bytes.data() + filled, size_t(wanted));
        // A signal came before any byte did: filled is unchanged and the same piece is asked for
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A stream handed over non-blocking: wait for its next bytes.
            pollfd ready {descriptor, POLLIN, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        if (got <= 0) {
            // Cuts off the part that was made room for but not filled, so that even after a
            // failure the array holds only bytes that were read.
            bytes.resize(qsizetype(filled));
            return got == 0;
        }
        filled += got;
    }
    bytes.resize(qsizetype(filled));
    return true;
}

int descriptorNamed(const QString& path)
{
    int descriptor = -1;
    if (path == QLatin1String("/dev/stdin")) {
        descriptor = STDIN_FILENO;
    } else if (path == QLatin1String("/dev/stdout")) {
        descriptor = STDOUT_FILENO;
    } else if (path == QLatin1String("/dev/stderr")) {
        descriptor = STDERR_FILENO;
    } else {
        for (const QLatin1String folder : {QLatin1String("/dev/fd/"), QLatin1String("/proc/self/fd/")}) {
            if (!path.startsWith(folder))
                continue;
            const QStringView number = QStringView(path).sliced(folder.size());
            // At most nine digits, so that toInt cannot overflow; an empty rest, a sign or a
            // further slash is no number either.
            bool read = !number.isEmpty() && number.size() < 10;
            for (const QChar c : number)
                read = read && c.isDigit() && c.unicode() < 0x80;
            if (read)
                descriptor = number.toInt();
        }
    }
    // F_GETFD fails on a number that is not open; the name then counts as an ordinary path.
    return descriptor >= 0 && ::fcntl(descriptor, F_GETFD) != -1 ? descriptor : -1;
}

QByteArray readUserFile(const QString& path, qint64 limit, const QString& noun, Streams streams)
{
    const QString shown = shownFileName(path);
    const QByteArray name = fileNameBytes(path);
    const int own = streams == Streams::Read ? descriptorNamed(path) : -1;
    // Without O_NONBLOCK, opening a pipe would wait for a writer before it could be refused; a
    // FIFO that is read waits for its writer, as cat does.
    struct stat named
    { };
    const bool fifo
        = own < 0 && streams == Streams::Read && ::stat(name.constData(), &named) == 0 && S_ISFIFO(named.st_mode);
    const FileDescriptor file(
        own >= 0 ? own : ::open(name.constData(), O_RDONLY | O_CLOEXEC | (fifo ? 0 : O_NONBLOCK)), own < 0);
    if (file.get() < 0) {
        // Kept at once, since the calls that build the message may change errno.
        const int error = errno;
        if (error == ENOENT)
            throw UnreadableFile(QCoreApplication::translate("korvane", "%1 %2 不存在。").arg(noun, shown));
        if (error == EACCES || error == EPERM)
            throw UnreadableFile(QCoreApplication::translate("korvane", "没有读取%1 %2 的权限。").arg(noun, shown));
        throw UnreadableFile(
            QCoreApplication::translate("korvane", "无法打开%1 %2：%3").arg(noun, shown, systemReason(error)));
    }
    struct stat status
    { };
    // Asks about the open descriptor, not the name, so the answer holds for the very file that
    // will be read even if the name has since come to mean another.
    if (::fstat(file.get(), &status) != 0)
        throw UnreadableFile(
            QCoreApplication::translate("korvane", "无法读取%1 %2：%3").arg(noun, shown, systemReason(errno)));
    // A stream is what the process was handed (a pipe, a terminal) or a FIFO it was named.
    const bool stream = streams == Streams::Read && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)
                        && (own >= 0 || S_ISFIFO(status.st_mode));
    if (!S_ISREG(status.st_mode) && !stream)
        throw UnreadableFile(QCoreApplication::translate("korvane", "%1 是%2，不是普通文件，不能作为%3读入。")
                                 .arg(shown, kindOf(status.st_mode), noun));
    // Left non-blocking, a FIFO without a writer would report its end at once and pass for an
    // empty file.
    if (stream && own < 0) {
        // Named as something else a moment before it was opened: read it as the FIFO it is.
        ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    }
    const QString tooLarge
        = QCoreApplication::translate("korvane", "%1 %2 超过上限（%3），不能读入。").arg(noun, shown, sizeText(limit));
    if (!stream && status.st_size > limit)
        throw UnreadableFile(tooLarge);
    QByteArray bytes;
    // Room for one byte more than the reported size, so that the end shows without growing.
    if (!stream)
        bytes.reserve(qsizetype(std::min<qint64>(status.st_size, limit) + 1));
    if (!readAtMost(file.get(), limit, bytes))
        throw UnreadableFile(
            QCoreApplication::translate("korvane", "无法读取%1 %2：%3").arg(noun, shown, systemReason(errno)));
    // Catches a stream that is too long and a file that holds more than its reported size;
    // readAtMost stopped one byte past the limit.
    if (bytes.size() > limit)
        throw UnreadableFile(tooLarge);
    return bytes;
}

} // namespace korvane
