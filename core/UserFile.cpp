#include "core/UserFile.h"

#include "core/Error.h"
#include "core/FileName.h"
#include "core/HeldFiles.h"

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

QString sizeText(qint64 bytes)
{
    if (bytes % (qint64(1) << 30) == 0)
        return QStringLiteral("%1 GiB").arg(bytes >> 30);
    if (bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    return QCoreApplication::translate("korvane", "%1 字节").arg(bytes);
}

namespace {

// One read of at most wanted bytes: again after a signal, and for a stream handed over
// non-blocking once its next bytes are there. Below 0 with errno set when it failed.
ssize_t readSome(int descriptor, char* into, qint64 wanted)
{
    for (;;) {
        const ssize_t got = ::read(descriptor, into, size_t(wanted));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready {descriptor, POLLIN, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        return got;
    }
}

} // namespace

bool readAtMost(int descriptor, qint64 limit, QByteArray& bytes)
{
    constexpr qint64 chunk = 1 << 20;
    qint64 filled = bytes.size();
    while (filled <= limit) {
        const qint64 wanted = std::min(chunk, limit + 1 - filled);
        bytes.resize(qsizetype(filled + wanted));
        const ssize_t got = readSome(descriptor, bytes.data() + filled, wanted);
        if (got <= 0) {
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
            bool read = !number.isEmpty() && number.size() < 10;
            for (const QChar c : number)
                read = read && c.isDigit() && c.unicode() < 0x80;
            if (read)
                descriptor = number.toInt();
        }
    }
    return descriptor >= 0 && ::fcntl(descriptor, F_GETFD) != -1 ? descriptor : -1;
}

UserFileReader::UserFileReader(const QString& path, qint64 limit, const QString& noun, Streams streams)
    : m_limit(limit)
    , m_noun(noun)
    , m_shown(shownFileName(path))
{
    const QByteArray name = fileNameBytes(path);
    const int own = streams == Streams::Read ? descriptorNamed(path) : -1;
    // Without O_NONBLOCK, opening a pipe would wait for a writer before it could be refused; a
    // FIFO that is read waits for its writer, as cat does.
    struct stat named
    { };
    const bool fifo
        = own < 0 && streams == Streams::Read && ::stat(name.constData(), &named) == 0 && S_ISFIFO(named.st_mode);
    m_descriptor = own >= 0 ? own : ::open(name.constData(), O_RDONLY | O_CLOEXEC | (fifo ? 0 : O_NONBLOCK));
    m_owned = own < 0;
    if (m_descriptor < 0) {
        const int error = errno;
        if (error == ENOENT)
            throw UnreadableFile(QCoreApplication::translate("korvane", "%1 %2 不存在。").arg(noun, m_shown));
        if (error == EACCES || error == EPERM)
            throw UnreadableFile(QCoreApplication::translate("korvane", "没有读取%1 %2 的权限。").arg(noun, m_shown));
        throw UnreadableFile(
            QCoreApplication::translate("korvane", "无法打开%1 %2：%3").arg(noun, m_shown, systemReason(error)));
    }
    // The descriptor is closed by the destructor, which does not run for a constructor that throws.
    try {
        struct stat status
        { };
        if (::fstat(m_descriptor, &status) != 0)
            throw UnreadableFile(failedRead(errno));
        // A stream is what the process was handed (a pipe, a terminal) or a FIFO it was named.
        const bool stream = streams == Streams::Read && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)
                            && (own >= 0 || S_ISFIFO(status.st_mode));
        if (!S_ISREG(status.st_mode) && !stream)
            throw UnreadableFile(QCoreApplication::translate("korvane", "%1 是%2，不是普通文件，不能作为%3读入。")
                                     .arg(m_shown, kindOf(status.st_mode), noun));
        if (stream && own < 0) {
            // Named as something else a moment before it was opened: read it as the FIFO it is.
            ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) & ~O_NONBLOCK);
        }
        if (!stream) {
            if (status.st_size > limit)
                throw UnreadableFile(tooLarge());
            m_reportedSize = status.st_size;
        }
    } catch (...) {
        if (m_owned)
            closeKeepingLocks(m_descriptor);
        throw;
    }
}

UserFileReader::~UserFileReader()
{
    // The file may be the catalogue, or a file of its engine.
    if (m_owned)
        closeKeepingLocks(m_descriptor);
}

QString UserFileReader::tooLarge() const
{
    return QCoreApplication::translate("korvane", "%1 %2 超过上限（%3），不能读入。")
        .arg(m_noun, m_shown, sizeText(m_limit));
}

QString UserFileReader::failedRead(int error) const
{
    return QCoreApplication::translate("korvane", "无法读取%1 %2：%3").arg(m_noun, m_shown, systemReason(error));
}

qint64 UserFileReader::read(char* into, qint64 most)
{
    const qint64 wanted = std::min(most, m_limit + 1 - m_read);
    const ssize_t got = wanted > 0 ? readSome(m_descriptor, into, wanted) : 0;
    if (got < 0)
        throw UnreadableFile(failedRead(errno));
    m_read += got;
    if (m_read > m_limit)
        throw UnreadableFile(tooLarge());
    return got;
}

QByteArray UserFileReader::readAll()
{
    QByteArray bytes;
    // Room for one byte more than the reported size, so that the end shows without growing.
    if (m_reportedSize)
        bytes.reserve(qsizetype(std::min(*m_reportedSize, m_limit) + 1));
    if (!readAtMost(m_descriptor, m_limit - m_read, bytes))
        throw UnreadableFile(failedRead(errno));
    m_read += bytes.size();
    if (m_read > m_limit)
        throw UnreadableFile(tooLarge());
    return bytes;
}

QByteArray readUserFile(const QString& path, qint64 limit, const QString& noun, Streams streams)
{
    return UserFileReader(path, limit, noun, streams).readAll();
}

} // namespace korvane
