#pragma once

#include "catalogue/db/Database.h"

#include <QByteArray>
#include <QObject>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace korvane::sqlite {

// Writes to a catalogue file and to its write-ahead log, whoever makes them, heard from the
// kernel (inotify): nothing runs while nobody writes, and no descriptor of the files is opened
// (closing one would drop the locks the connections hold). The writes of one commit are told
// once, a moment after the first.
class FileChangeWatch final : public QObject, public db::ChangeWatch
{
public:
    // Null when the kernel cannot watch the file (its limit of watches is reached).
    static std::unique_ptr<FileChangeWatch> watch(const QString& file, std::function<void()> changed);
    ~FileChangeWatch() override;
    FileChangeWatch(const FileChangeWatch&) = delete;
    FileChangeWatch& operator=(const FileChangeWatch&) = delete;

private:
    FileChangeWatch(int inotify, const QString& file, std::function<void()> changed);
    // The file, and its log once there; the folder tells when a log is made (again).
    void watchFiles();
    void readEvents();

    int m_inotify;
    QByteArray m_file;
    QByteArray m_log;
    QByteArray m_logName;
    int m_fileWatch = -1;
    int m_logWatch = -1;
    int m_folderWatch = -1;
    QSocketNotifier* m_events;
    QTimer* m_tell;
    std::function<void()> m_changed;
};

} // namespace korvane::sqlite
