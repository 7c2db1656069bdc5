#pragma once

#include <QByteArray>
#include <QString>
#include <csignal>
#include <memory>

class QFileDevice;

namespace korvane::maintenance {

// Where an export writes. A regular file, or a name not taken yet, is replaced only once the new
// file is complete, so a failed export leaves the old one as it was. Anything else (a device, a
// FIFO, /dev/stdout on a pipe or a terminal) is written straight into and never replaced, and so
// is a descriptor of this process a name stands for (/dev/stdout, /dev/fd/N), whatever it leads
// to: the file a shell redirected standard output to is written where the shell opened it. The
// catalogue itself and the files its engine keeps beside it are refused. Throws korvane::Error.
class ExportTarget
{
public:
    // catalogue: the file or URI of the catalogue being exported.
    ExportTarget(const QString& fileName, const QString& catalogue);
    ~ExportTarget();
    ExportTarget(const ExportTarget&) = delete;
    ExportTarget& operator=(const ExportTarget&) = delete;

    QFileDevice& device();
    // Makes the export last: the file put in place, or everything handed to the device.
    void commit();
    // Ends an export that failed on its way: a full disk by its name, else the reason given; and
    // what became of the old file.
    [[noreturn]] void fail(const QString& reason) const;
    // Ends an export that cannot be made, for the reason given, whatever the disk.
    [[noreturn]] void refuse(const QString& reason) const;

    QString m_fileName;
    bool m_straight = false;
    // A file is there that the export replaces (else a failed one leaves no file).
    bool m_replacing = false;
    std::unique_ptr<QFileDevice> m_file;
    // A name Qt cannot open (not UTF-8) is written beside its place under this name, by its bytes,
    // and renamed onto m_finalBytes; empty otherwise and once renamed.
    QByteArray m_temporaryBytes;
    QByteArray m_finalBytes;
    // A reader at the other end of a pipe that goes away must end the export with a message, not
    // end the program with SIGPIPE.
    bool m_pipeSignalHeld = false;
    sigset_t m_signalsBefore {};
};

} // namespace korvane::maintenance
