#include "catalogue/UserFile.h"

#include "catalogue/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    { }
    ~FileDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("文件夹");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("设备");
    if (S_ISFIFO(mode))
        return QStringLiteral("命名管道（FIFO）");
    if (S_ISSOCK(mode))
        return QStringLiteral("套接字");
    return QStringLiteral("特殊文件");
}

} // namespace

QString sizeText(qint64 bytes)
{
    if (bytes % (qint64(1) << 30) == 0)
        return QStringLiteral("%1 GiB").arg(bytes >> 30);
    if (bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    return QStringLiteral("%1 字节").arg(bytes);
}

bool readAtMost(int descriptor, qint64 limit, QByteArray& bytes)
{
    constexpr qint64 chunk = 1 << 20;
    qint64 filled = bytes.size();
    while (filled <= limit) {
        const qint64 wanted = std::min(chunk, limit + 1 - filled);
        bytes.resize(qsizetype(filled + wanted));
        const ssize_t got = ::read(descriptor, bytes.data() + filled, size_t(wanted));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            bytes.resize(qsizetype(filled));
            return got == 0;
        }
        filled += got;
    }
    bytes.resize(qsizetype(filled));
    return true;
}

QByteArray readUserFile(const QString& path, qint64 limit, const QString& noun)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // Without O_NONBLOCK, opening a pipe would wait for a writer before it could be refused.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        if (error == ENOENT)
            throw Error(QStringLiteral("%1 %2 不存在。").arg(noun, shown));
        if (error == EACCES || error == EPERM)
            throw Error(QStringLiteral("没有读取%1 %2 的权限。").arg(noun, shown));
        throw Error(QStringLiteral("无法打开%1 %2：%3").arg(noun, shown, systemReason(error)));
    }
    struct stat status
    { };
    if (::fstat(file.get(), &status) != 0)
        throw Error(QStringLiteral("无法读取%1 %2：%3").arg(noun, shown, systemReason(errno)));
    if (!S_ISREG(status.st_mode))
        throw Error(QStringLiteral("%1 是%2，不是普通文件，不能作为%3读入。").arg(shown, kindOf(status.st_mode), noun));
    const QString tooLarge = QStringLiteral("%1 %2 超过上限（%3），不能读入。").arg(noun, shown, sizeText(limit));
    if (status.st_size > limit)
        throw Error(tooLarge);
    QByteArray bytes;
    // Room for one byte more than the reported size, so that the end shows without growing.
    bytes.reserve(qsizetype(std::min<qint64>(status.st_size, limit) + 1));
    if (!readAtMost(file.get(), limit, bytes))
        throw Error(QStringLiteral("无法读取%1 %2：%3").arg(noun, shown, systemReason(errno)));
    if (bytes.size() > limit)
        throw Error(tooLarge);
    return bytes;
}

} // namespace korvane
