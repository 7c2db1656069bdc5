/*
 * Matches a file's device and inode from stat against the lines of /proc/locks that carry this
 * process's id.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace korvane::testing {

// This process's POSIX locks on a file as the system lists them (/proc/locks): one line for each
// kind and range, sorted.
inline QStringList ownLocks(const QString& file)
{
    struct stat status
    { };
    // Only stat touches the file, since closing a descriptor on it would drop this process's POSIX
    // locks.
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return {};
    // The device numbers are hexadecimal with at least two digits, the inode decimal: 8, 1 and
    // 1234 give 08:01:1234.
    const QByteArray device = QByteArray::number(major(status.st_dev), 16).rightJustified(2, '0') + ':'
                              + QByteArray::number(minor(status.st_dev), 16).rightJustified(2, '0') + ':'
                              + QByteArray::number(qulonglong(status.st_ino));
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    const QByteArray self = QByteArray::number(qlonglong(::getpid()));
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A waiting request has an extra "->" field, so only held locks pass, told as "WRITE
        // 0-EOF".
        if (fields.size() == 8 && fields[1] == "POSIX" && fields[4] == self && fields[5] == device)
            found << QString::fromLatin1(fields[3] + ' ' + fields[6] + '-' + fields[7]);
    }
    found.sort();
    found.removeDuplicates();
    return found;
}

} // namespace korvane::testing
