/*
 * Loads a picture from disk: loadPictureFile opens the path, checks type and size on the open
 * descriptor, reads the bytes with readAtMost and passes them to decodePicture. Failures to open
 * or read are thrown as Error with a message naming the absolute path. Size is checked both before
 * and after reading, so the limit holds even when the reported size does not match what is read.
 */
#include "packages/pictures/PictureFile.h"
#include "packages/pictures/BmpCodec.h"
#include "packages/pictures/Pictures.h"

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

namespace korvane::pictures {

namespace {

// Owns the descriptor and closes it on each way out, exceptions included. Copying is disabled
// because two owners would close the same number twice.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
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
        return QStringLiteral("管道（FIFO）");
    if (S_ISSOCK(mode))
        return QStringLiteral("套接字");
    return QStringLiteral("特殊文件");
}

} // namespace

namespace detail {

// Returns at most limit + 1 bytes; the extra byte tells the caller that the file is too long
// without reading the rest. With a limit of 100000 and full reads, it asks for 65536 and then
// 34465 bytes, 100001 in all.
QByteArray readAtMost(int descriptor, qint64 limit, const QString& shownName)
{
    constexpr qint64 chunk = 1 << 16;
    QByteArray bytes;
    qint64 filled = 0;
    while (filled <= limit) {
        const qint64 wanted = std::min(chunk, limit + 1 - filled);
        bytes.resize(qsizetype(filled + wanted));
        const ssize_t got = ::read(descriptor, bytes.data() + filled, size_t(wanted));
        // A signal interrupted the read before any data arrived; filled is unchanged, so the same
        // piece is requested again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Error(QStringLiteral("图片文件“%1”读取失败：%2").arg(shownName, systemReason(errno)));
        if (got == 0)
            break;
        filled += got;
    }
    // Cuts off the space prepared for a read that brought less than was asked for.
    bytes.resize(qsizetype(filled));
    return bytes;
}

} // namespace detail

QImage loadPictureFile(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // Without O_NONBLOCK opening a FIFO would wait for a writer; what is not a regular file is
    // refused below before anything is read.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        // Saved at once, because later calls, even those building the message, may change errno.
        const int error = errno;
        if (error == ENOENT)
            throw Error(QStringLiteral("图片文件“%1”不存在").arg(shown));
        if (error == EACCES || error == EPERM)
            throw Error(QStringLiteral("没有读取图片文件“%1”的权限").arg(shown));
        throw Error(QStringLiteral("图片文件“%1”无法打开：%2").arg(shown, systemReason(error)));
    }
    struct stat status{};
    // Asks about the open descriptor rather than the path, so the answer concerns the very file
    // that is read, even if the path is replaced meanwhile.
    if (::fstat(file.get(), &status) != 0)
        throw Error(QStringLiteral("图片文件“%1”读取失败：%2").arg(shown, systemReason(errno)));
    if (!S_ISREG(status.st_mode))
        throw Error(QStringLiteral("“%1”是%2，不是普通文件，不能作为图片读入").arg(shown, kindOf(status.st_mode)));

    const QString tooLarge = QStringLiteral("图片文件“%1”超过 %2 MB 的上限，不能读入")
                                 .arg(shown)
                                 .arg(kMaxPictureFileBytes >> 20);
    // Turns away large files before reading. The check after reading is still needed, as a file
    // may grow in between or, like those under /proc, report size 0.
    if (status.st_size > kMaxPictureFileBytes)
        throw Error(tooLarge);
    const QByteArray bytes = detail::readAtMost(file.get(), kMaxPictureFileBytes, shown);
    if (bytes.size() > kMaxPictureFileBytes)
        throw Error(tooLarge);
    // An empty column is an empty picture, but an empty file is no picture at all.
    if (bytes.isEmpty())
        detail::refuse();
    return decodePicture(bytes);
}

} // namespace korvane::pictures
