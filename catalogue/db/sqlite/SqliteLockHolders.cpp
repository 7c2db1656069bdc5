#include "catalogue/db/sqlite/SqliteLockHolders.h"

#include "core/FileName.h"

#include <QByteArray>
#include <QList>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace korvane::sqlite {

namespace {

// The bytes SQLite locks in a file of its, as its locking on Unix places them: the pending byte
// at 1 GiB, the reserved byte after it, then the 510 bytes of the shared range.
constexpr qint64 firstLockByte = 0x40000000;
constexpr qint64 lastLockByte = firstLockByte + 2 + 510 - 1;

QByteArray systemLockList()
{
    const int descriptor = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    QByteArray list;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got <= 0)
            break;
        list.append(chunk, qsizetype(got));
    }
    ::close(descriptor);
    return list;
}

} // namespace

bool lockedByAnotherProcess(const QString& file)
{
    struct stat status
    { };
    if (::stat(fileNameBytes(file).constData(), &status) != 0)
        return false;
    const QByteArray device = QByteArray::number(major(status.st_dev), 16).rightJustified(2, '0') + ':'
                              + QByteArray::number(minor(status.st_dev), 16).rightJustified(2, '0') + ':'
                              + QByteArray::number(qulonglong(status.st_ino));
    const QByteArray self = QByteArray::number(qlonglong(::getpid()));
    // "1: POSIX  ADVISORY  READ 11536 fe:00:10969111 1073741826 1073742335"; a request that waits
    // for a lock has "->" after the number, and holds nothing yet.
    for (const QByteArray& line : systemLockList().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 8 || fields[1] != "POSIX" || fields[4] == self || fields[5] != device)
            continue;
        bool numbers = false;
        const qint64 start = fields[6].toLongLong(&numbers);
        if (!numbers)
            continue;
        const qint64 end = fields[7] == "EOF" ? lastLockByte : fields[7].toLongLong(&numbers);
        if (numbers && start <= lastLockByte && end >= firstLockByte)
            return true;
    }
    return false;
}

} // namespace korvane::sqlite
