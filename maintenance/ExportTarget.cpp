#include "maintenance/ExportTarget.h"

#include "catalogue/Error.h"
#include "catalogue/OpenEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <ctime>
#include <pthread.h>
#include <sys/stat.h>

namespace korvane::maintenance {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat first
    { };
    struct stat second
    { };
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
           && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

// Where a name leads once its links are followed, also to a file that is not there yet.
QString destination(const QString& path)
{
    QFileInfo info(path);
    for (int links = 0; links < 40 && info.isSymLink(); ++links)
        info = QFileInfo(info.symLinkTarget());
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

// The files SQLite keeps beside a catalogue while it works on it: written over, or left behind
// for it to find, one of them changes or loses the catalogue.
constexpr const char* engineFileSuffixes[] = {"-journal", "-wal", "-shm"};

void refuseCatalogueFiles(const QString& fileName, const QString& catalogue)
{
    if (catalogue.isEmpty() || db::isServer(catalogue))
        return;
    const QString target = destination(fileName);
    if (sameFile(fileName, catalogue) || target == destination(catalogue))
        throw Error(QStringLiteral("不能导出到 %1：它就是正在使用的目录文件。请另选一个文件名。").arg(shown(fileName)));
    for (const char* suffix : engineFileSuffixes) {
        const QString engineFile = catalogue + QLatin1String(suffix);
        if (sameFile(fileName, engineFile) || target == destination(engineFile))
            throw Error(
                QStringLiteral("不能导出到 %1：它是正在使用的目录文件 %2 的日志文件，写入它会损坏目录。请另选一个"
                               "文件名。")
                    .arg(shown(fileName), shown(catalogue)));
    }
}

} // namespace

ExportTarget::ExportTarget(const QString& fileName, const QString& catalogue)
    : m_fileName(fileName)
{
    refuseCatalogueFiles(fileName, catalogue);
    struct stat info
    { };
    m_straight = ::stat(QFile::encodeName(fileName).constData(), &info) == 0 && !S_ISREG(info.st_mode);
    if (m_straight && S_ISDIR(info.st_mode))
        throw Error(QStringLiteral("不能导出到 %1：它是一个文件夹。请给出一个文件名。").arg(shown(fileName)));
    if (m_straight) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        m_pipeSignalHeld = pthread_sigmask(SIG_BLOCK, &pipe, &m_signalsBefore) == 0;
        m_file = std::make_unique<QFile>(fileName);
    } else {
        m_file = std::make_unique<QSaveFile>(fileName);
    }
    if (!m_file->open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("无法写入文件 %1：%2").arg(shown(fileName), m_file->errorString()));
}

ExportTarget::~ExportTarget()
{
    m_file.reset();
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
        const bool flushed = m_file->flush();
        m_file->close();
        if (!flushed || m_file->error() != QFileDevice::NoError)
            fail(m_file->errorString());
        return;
    }
    if (!static_cast<QSaveFile&>(*m_file).commit())
        fail(m_file->errorString());
}

void ExportTarget::fail(const QString& reason) const
{
    if (m_straight)
        throw Error(QStringLiteral("无法写入 %1：%2。已经写出的内容不完整。").arg(shown(m_fileName), reason));
    const QStorageInfo volume(QFileInfo(m_fileName).absolutePath());
    constexpr qint64 nearlyFull = 1 << 20;
    if (m_file->error() == QFileDevice::ResourceError || (volume.isValid() && volume.bytesAvailable() < nearlyFull))
        throw Error(QStringLiteral("磁盘已满，无法写入文件 %1（所在磁盘 %2 没有剩余空间）。原有的文件保持不变。")
                        .arg(shown(m_fileName), QDir::toNativeSeparators(volume.rootPath())));
    throw Error(QStringLiteral("无法写入文件 %1：%2。原有的文件保持不变。").arg(shown(m_fileName), reason));
}

void ExportTarget::refuse(const QString& reason) const
{
    if (m_straight)
        throw Error(QStringLiteral("无法导出到 %1：%2。已经写出的内容不完整。").arg(shown(m_fileName), reason));
    throw Error(QStringLiteral("无法导出到文件 %1：%2。原有的文件保持不变。").arg(shown(m_fileName), reason));
}

} // namespace korvane::maintenance
