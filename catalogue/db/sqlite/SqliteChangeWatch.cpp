#include "catalogue/db/sqlite/SqliteChangeWatch.h"

#include "core/FileName.h"

#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace korvane::sqlite {

namespace {

// A commit writes its pages one by one: what comes within this long of the first write is told with it.
constexpr int gatherMs = 20;

constexpr std::uint32_t writes = IN_MODIFY;

} // namespace

std::unique_ptr<FileChangeWatch> FileChangeWatch::watch(const QString& file, std::function<void()> changed)
{
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0)
        return nullptr;
    std::unique_ptr<FileChangeWatch> watch(new FileChangeWatch(inotify, file, std::move(changed)));
    if (watch->m_fileWatch < 0)
        return nullptr;
    return watch;
}

FileChangeWatch::FileChangeWatch(int inotify, const QString& file, std::function<void()> changed)
    : m_inotify(inotify)
    , m_file(fileNameBytes(file))
    , m_log(m_file + "-wal")
    , m_logName(m_log.mid(m_log.lastIndexOf('/') + 1))
    , m_events(new QSocketNotifier(inotify, QSocketNotifier::Read, this))
    , m_tell(new QTimer(this))
    , m_changed(std::move(changed))
{
    m_tell->setSingleShot(true);
    m_tell->setInterval(gatherMs);
    connect(m_tell, &QTimer::timeout, this, [this] { m_changed(); });
    connect(m_events, &QSocketNotifier::activated, this, &FileChangeWatch::readEvents);
    m_folderWatch = ::inotify_add_watch(m_inotify, fileNameBytes(folderOf(file)).constData(), IN_CREATE | IN_MOVED_TO);
    watchFiles();
}

FileChangeWatch::~FileChangeWatch()
{
    // Not a descriptor of the catalogue's files: closing it drops no lock.
    ::close(m_inotify);
}

void FileChangeWatch::watchFiles()
{
    if (m_fileWatch < 0)
        m_fileWatch = ::inotify_add_watch(m_inotify, m_file.constData(), writes);
    if (m_logWatch < 0)
        m_logWatch = ::inotify_add_watch(m_inotify, m_log.constData(), writes);
}

void FileChangeWatch::readEvents()
{
    alignas(inotify_event) std::array<char, 4096> buffer;
    bool written = false;
    for (;;) {
        const ssize_t got = ::read(m_inotify, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event {};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof event; // NUL-padded, in the folder's events
            at += ssize_t(sizeof event) + ssize_t(event.len);
            // A file that went (a log removed with the last connection) is watched again when it is back.
            if (event.mask & IN_IGNORED) {
                if (event.wd == m_fileWatch)
                    m_fileWatch = -1;
                if (event.wd == m_logWatch)
                    m_logWatch = -1;
            }
            const bool logMade = event.wd == m_folderWatch && event.len > 0 && qstrcmp(name, m_logName) == 0;
            // An overflow of the kernel's queue may have lost writes.
            written = written || (event.mask & (writes | IN_Q_OVERFLOW)) || logMade;
        }
    }
    if (!written)
        return;
    watchFiles();
    if (!m_tell->isActive())
        m_tell->start();
}

} // namespace korvane::sqlite
