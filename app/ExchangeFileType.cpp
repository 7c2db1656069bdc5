#include "app/ExchangeFileType.h"

#include "core/FileName.h"
#include "core/HeldFiles.h"

#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace korvane::app {

namespace {

// The type's magic: the namespace begins within the first 256 bytes, or 512 in UTF-16LE.
constexpr char schemaNamespace[] = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr qsizetype lastStart = 256;
constexpr qsizetype lastWideStart = 512;

bool beginsAsAnExchangeFile(const QByteArray& start)
{
    const QByteArray text(schemaNamespace);
    QByteArray wide;
    for (const char c : text)
        wide.append(c).append('\0');
    const qsizetype at = start.indexOf(text);
    const qsizetype wideAt = start.indexOf(wide);
    return (at >= 0 && at <= lastStart) || (wideAt >= 0 && wideAt <= lastWideStart);
}

} // namespace

bool isExchangeFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix().compare(QLatin1String("ktz"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a regular file is looked into: opening a FIFO would hold the window until a writer came.
    if (!info.isFile())
        return false;
    // Closed so as to keep the locks of the window's connections: the file may be its catalogue.
    const int file = ::open(fileNameBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return false;
    QByteArray start(lastWideStart + 2 * qsizetype(sizeof schemaNamespace), '\0');
    qsizetype filled = 0;
    while (filled < start.size()) {
        const ssize_t got = ::read(file, start.data() + filled, std::size_t(start.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    closeKeepingLocks(file);
    start.truncate(filled);
    return beginsAsAnExchangeFile(start);
}

} // namespace korvane::app
