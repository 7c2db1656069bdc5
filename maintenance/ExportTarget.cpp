/*
 * Opens the device an export writes to and settles what becomes of the file of that name. The
 * constructor first refuses the catalogue's own files, then takes one of three ways: straight into
 * a descriptor, device or FIFO; through QSaveFile; or through a temporary file of its own where Qt
 * cannot open the name. commit must follow once all rows are written; without it the destructor
 * drops the unfinished file in the last two ways, while bytes sent straight out stay. fail and
 * refuse only throw and leave the cleaning up to the destructor.
 */
#include "maintenance/ExportTarget.h"

#include "catalogue/db/OpenEngine.h"
#include "catalogue/db/sqlite/SqliteLocation.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "core/UserFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStorageInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::maintenance {

namespace {

bool sameFile(const QString& a, const QString& b)
{
    struct stat first
    { };
    struct stat second
    { };
    return ::stat(fileNameBytes(a).constData(), &first) == 0 && ::stat(fileNameBytes(b).constData(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Where a name leads by its bytes once its links are followed, as QSaveFile finds it.
QByteArray linkedBytes(QByteArray path)
{
    // Forty links at most, so that a ring of links ends the loop.
    for (int links = 0; links < 40; ++links) {
        struct stat info
        { };
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        QByteArray target(4096, '\0');
        const ssize_t length = ::readlink(path.constData(), target.data(), std::size_t(target.size()));
        if (length <= 0 || length >= target.size())
            break;
        target.truncate(length);
        const qsizetype slash = path.lastIndexOf('/');
        // A relative link counts from the folder the link is in: /data/out pointing to new/a.ktz
        // gives /data/new/a.ktz.
        path = target.startsWith('/') || slash < 0 ? target : path.left(slash + 1) + target;
    }
    return path;
}

// Where a name leads once its links are followed, also to a file that is not there yet.
QString destination(const QString& path)
{
    const QByteArray linked = linkedBytes(fileNameBytes(absoluteFileName(path)));
    const qsizetype slash = linked.lastIndexOf('/');
    // Only the folder goes through realpath, which fails for a file not there yet; a folder that
    // cannot be resolved keeps its spelling. For /a.ktz the slash is at 0 and the folder is the
    // root.
    QByteArray folder = slash <= 0 ? QByteArray("/") : linked.left(slash);
    if (char* real = ::realpath(folder.constData(), nullptr)) {
        folder = real;
        std::free(real);
    }
    return fileNameFromBytes(folder + (folder.endsWith('/') ? "" : "/") + linked.mid(slash + 1));
}

// The files SQLite keeps beside a catalogue while it works on it: written over, or left behind
// for it to find, one of them changes or loses the catalogue.
constexpr const char* engineFileSuffixes[] = {"-journal", "-wal", "-shm"};

// Each file is tested twice: by device and inode, which finds hard links, and by destination,
// which also finds a file not there yet. With /l linked to /d and a catalogue /d/c.db that has no
// -wal file at the moment, an export to /l/c.db-wal is still refused, since both names lead to
// /d/c.db-wal.
void refuseCatalogueFiles(const QString& fileName, const QString& location)
{
    if (location.isEmpty() || db::isServer(location))
        return;
    const QString catalogue = sqlite::fileOf(location);
    const QString target = destination(fileName);
    if (sameFile(fileName, catalogue) || target == destination(catalogue))
        throw Error(QCoreApplication::translate(
            "korvane::maintenance", "不能导出到 %1：它就是正在使用的目录文件。请另选一个文件名。")
                        .arg(shownFileName(fileName)));
    for (const char* suffix : engineFileSuffixes) {
        const QString engineFile = catalogue + QLatin1String(suffix);
        if (sameFile(fileName, engineFile) || target == destination(engineFile))
            throw Error(QCoreApplication::translate("korvane::maintenance",
                "不能导出到 %1：它是正在使用的目录文件 %2 的日志文件，写入它会损坏目录。请另选一个"
                "文件名。")
                            .arg(shownFileName(fileName), shownFileName(catalogue)));
    }
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a file that is there cannot be written.
QString unwritableReason(int error)
{
    if (error == EROFS)
        return QCoreApplication::translate("korvane::maintenance", "它所在的文件系统只能读，不能写");
    if (error == EACCES || error == EPERM)
        return QCoreApplication::translate("korvane::maintenance", "本用户没有写入它的权限");
    return systemReason(error);
}

} // namespace

ExportTarget::ExportTarget(const QString& fileName, const QString& catalogue)
    : m_fileName(fileName)
{
    refuseCatalogueFiles(fileName, catalogue);
    const QByteArray name = fileNameBytes(fileName);
    const int own = descriptorNamed(fileName);
    struct stat info
    { };
    const bool there = own >= 0 ? ::fstat(own, &info) == 0 : ::stat(name.constData(), &info) == 0;
    m_straight = own >= 0 || (there && !S_ISREG(info.st_mode));
    if (there && S_ISDIR(info.st_mode))
        throw Error(
            QCoreApplication::translate("korvane::maintenance", "不能导出到 %1：它是一个文件夹。请给出一个文件名。")
                .arg(shownFileName(fileName)));
    if (m_straight) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // The mask is the calling thread's, so the object must be destroyed on the thread that
        // made it. With the signal held, a write to a pipe without a reader fails with EPIPE, an
        // error the device can report.
        m_pipeSignalHeld = pthread_sigmask(SIG_BLOCK, &pipe, &m_signalsBefore) == 0;
        auto file = std::make_unique<QFile>();
        // A descriptor the process holds is written as it is, from where it stands (a shell's >>
        // appends); a device or FIFO is opened by the name's bytes.
        const int descriptor = own >= 0 ? own : ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0)
            throw Error(QCoreApplication::translate("korvane::maintenance", "无法写入文件 %1：%2")
                            .arg(shownFileName(fileName), systemReason(errno)));
        // A descriptor the process already held stays open after the export; one opened here
        // belongs to the QFile, and is closed by hand only if the QFile did not take it.
        if (!file->open(descriptor, QIODevice::WriteOnly, own >= 0 ? QFile::DontCloseHandle : QFile::AutoCloseHandle)) {
            if (own < 0)
                ::close(descriptor);
            throw Error(QCoreApplication::translate("korvane::maintenance", "无法写入文件 %1：%2")
                            .arg(shownFileName(fileName), file->errorString()));
        }
        m_file = std::move(file);
        return;
    }
    // The rename at the end needs rights on the folder only and could replace a file the user may
    // not write, so the file's own permission is asked.
    m_replacing = there;
    // Asked here rather than of QSaveFile, whose refusal is its own English with the name as given.
    if (m_replacing && ::access(name.constData(), W_OK) != 0)
        throw Error(QCoreApplication::translate("korvane::maintenance", "无法写入文件 %1：%2。原有的文件保持不变。")
                        .arg(shownFileName(fileName), unwritableReason(errno)));
    if (qtCanOpen(fileName)) {
        m_file = std::make_unique<QSaveFile>(fileName);
        if (!m_file->open(QIODevice::WriteOnly))
            throw Error(QCoreApplication::translate("korvane::maintenance", "无法写入文件 %1：%2")
                            .arg(shownFileName(fileName), m_file->errorString()));
        return;
    }
    // QSaveFile would write another name: the same made by the name's bytes, a file beside its
    // place renamed onto it once complete, with the permissions of the file it replaces.
    m_finalBytes = linkedBytes(name);
    struct stat replaced
    { };
    const bool replacing = ::stat(m_finalBytes.constData(), &replaced) == 0;
    int descriptor = -1;
    // Only a name already taken is tried again, with another random ending; O_EXCL keeps an
    // existing file from being opened in its place.
    for (int attempt = 0; descriptor < 0 && attempt < 100; ++attempt) {
        m_temporaryBytes = m_finalBytes + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // A replacement starts without rights for group or others: for an old file of mode 0640 it
        // is made 0600 and set to 0640 by the fchmod below. With nothing to replace, the umask
        // cuts 0666 down.
        descriptor = ::open(m_temporaryBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
            replacing ? (replaced.st_mode & 0600) : 0666);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0) {
        const int error = errno;
        m_temporaryBytes.clear();
        throw Error(QCoreApplication::translate("korvane::maintenance", "无法写入文件 %1：%2")
                        .arg(shownFileName(fileName), systemReason(error)));
    }
    // fchmod is not subject to the umask, so a mode of 0660 survives a umask of 022.
    if (replacing)
        ::fchmod(descriptor, replaced.st_mode & 07777);
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::WriteOnly, QFile::AutoCloseHandle)) {
        ::close(descriptor);
        throw Error(QCoreApplication::translate("korvane::maintenance", "无法写入文件 %1：%2")
                        .arg(shownFileName(fileName), file->errorString()));
    }
    m_file = std::move(file);
}

ExportTarget::~ExportTarget()
{
    // Comes first: closing the file may still write buffered bytes to a pipe and raise SIGPIPE,
    // which must be pending before it is looked for below. An uncommitted QSaveFile drops its
    // temporary file here.
    m_file.reset();
    if (!m_temporaryBytes.isEmpty())
        ::unlink(m_temporaryBytes.constData());
    if (!m_pipeSignalHeld)
        return;
    // A SIGPIPE the export raised is taken here, so that it does not strike once unblocked.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    if (!sigismember(&m_signalsBefore, SIGPIPE) && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const timespec noWait {0, 0};
        sigtimedwait(&pipe, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &m_signalsBefore, nullptr);
}

QFileDevice& ExportTarget::device()
{
    return *m_file;
}

void ExportTarget::commit()
{
    if (m_straight) {
        // flush's result is kept and the error read after close, so that a failure at either step
        // counts.
        const bool flushed = m_file->flush();
        m_file->close();
        if (!flushed || m_file->error() != QFileDevice::NoError)
            fail(m_file->errorString());
        return;
    }
    // Neither straight nor with a temporary name, m_file can only be the constructor's QSaveFile,
    // so the cast holds.
    if (m_temporaryBytes.isEmpty()) {
        if (!static_cast<QSaveFile&>(*m_file).commit())
            fail(m_file->errorString());
        return;
    }
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError)
        fail(m_file->errorString());
    // The bytes must be on the disk before the rename, else a crash could leave the name on an
    // incomplete file. EINVAL is passed over: it means that the file does not support fsync.
    if (::fsync(m_file->handle()) != 0 && errno != EINVAL)
        fail(systemReason(errno));
    m_file->close();
    if (::rename(m_temporaryBytes.constData(), m_finalBytes.constData()) != 0)
        fail(systemReason(errno));
    // Cleared so that the destructor does not unlink a name that is no longer the export's.
    m_temporaryBytes.clear();
}

void ExportTarget::fail(const QString& reason) const
{
    // Tested first, since bytes sent straight out cannot be taken back.
    if (m_straight)
        throw Error(QCoreApplication::translate("korvane::maintenance", "无法写入 %1：%2。已经写出的内容不完整。")
                        .arg(shownFileName(m_fileName), reason));
    const QStorageInfo volume(folderOf(m_fileName));
    constexpr qint64 nearlyFull = 1 << 20;
    // The disk counts as full if the device reports a lack of resources or less than 1 MiB is
    // free: with 500 KiB left, the message names the volume and the reason given is dropped.
    if (m_file->error() == QFileDevice::ResourceError || (volume.isValid() && volume.bytesAvailable() < nearlyFull)) {
        if (m_replacing)
            throw Error(QCoreApplication::translate(
                "korvane::maintenance", "磁盘已满，无法写入文件 %1（所在磁盘 %2 没有剩余空间）。原有的文件保持不变。")
                            .arg(shownFileName(m_fileName), shownFileName(volume.rootPath())));
        throw Error(QCoreApplication::translate(
            "korvane::maintenance", "磁盘已满，无法写入文件 %1（所在磁盘 %2 没有剩余空间）。没有写出文件。")
                        .arg(shownFileName(m_fileName), shownFileName(volume.rootPath())));
    }
    if (m_replacing)
        throw Error(QCoreApplication::translate("korvane::maintenance", "无法写入文件 %1：%2。原有的文件保持不变。")
                        .arg(shownFileName(m_fileName), reason));
    throw Error(QCoreApplication::translate("korvane::maintenance", "无法写入文件 %1：%2。没有写出文件。")
                    .arg(shownFileName(m_fileName), reason));
}

// Unlike fail, this never looks at the disk: a value the format cannot hold must not be reported
// as lack of space just because the disk is nearly full.
void ExportTarget::refuse(const QString& reason) const
{
    if (m_straight)
        throw Error(QCoreApplication::translate("korvane::maintenance", "无法导出到 %1：%2。已经写出的内容不完整。")
                        .arg(shownFileName(m_fileName), reason));
    if (m_replacing)
        throw Error(QCoreApplication::translate("korvane::maintenance", "无法导出到文件 %1：%2。原有的文件保持不变。")
                        .arg(shownFileName(m_fileName), reason));
    throw Error(QCoreApplication::translate("korvane::maintenance", "无法导出到文件 %1：%2。没有写出文件。")
                    .arg(shownFileName(m_fileName), reason));
}

} // namespace korvane::maintenance
