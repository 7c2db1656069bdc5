#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace korvane::testing {

// The writer at the other end of a FIFO, as another program would be: it waits for a reader,
// writes its content (over and over when endless) until the content ends or the reader goes
// away, and counts what it could write, which is what the reader took plus what the pipe holds.
class FifoWriter
{
public:
    FifoWriter(const QString& fifo, QByteArray content, bool endless)
        : m_fifo(QFile::encodeName(fifo))
        , m_thread([this, content = std::move(content), endless] { write(content, endless); })
    { }
    ~FifoWriter() { finish(); }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    // Ends the writer: one still waiting for a reader (when none came) is let through to find
    // that nobody reads. Returns the bytes written.
    qint64 finish()
    {
        if (m_thread.joinable()) {
            if (!m_opened) {
                // A reader held until the writer's open has returned, whenever it gets there.
                const int reader = ::open(m_fifo.constData(), O_RDONLY | O_NONBLOCK);
                while (!m_opened)
                    std::this_thread::yield();
                if (reader >= 0)
                    ::close(reader);
            }
            m_thread.join();
        }
        return m_written;
    }
    // What the pipe holds at most, past what the reader took.
    qint64 capacity() const { return m_capacity; }

private:
    void write(const QByteArray& content, bool endless)
    {
        // A reader that goes away fails the write with EPIPE instead of ending the test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int descriptor = ::open(m_fifo.constData(), O_WRONLY | O_CLOEXEC);
        m_opened = true;
        if (descriptor < 0)
            return;
        m_capacity = ::fcntl(descriptor, F_GETPIPE_SZ);
        do {
            for (qsizetype at = 0; at < content.size();) {
                const ssize_t wrote = ::write(descriptor, content.constData() + at, std::size_t(content.size() - at));
                if (wrote < 0) {
                    ::close(descriptor);
                    return;
                }
                at += wrote;
                m_written += wrote;
            }
        } while (endless);
        ::close(descriptor);
    }

    QByteArray m_fifo;
    std::atomic<bool> m_opened {false};
    std::atomic<qint64> m_written {0};
    std::atomic<qint64> m_capacity {0};
    std::thread m_thread;
};

} // namespace korvane::testing
