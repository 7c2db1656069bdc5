#include "app/ExchangeFileType.h"

#include <QFile>
#include <QFileInfo>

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return beginsAsAnExchangeFile(file.read(lastWideStart + 2 * qsizetype(sizeof schemaNamespace)));
}

} // namespace korvane::app
