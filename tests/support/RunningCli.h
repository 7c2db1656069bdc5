#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace korvane::testing {

// korvane-cli as a program of its own, whose stderr is read as it comes.
class RunningCli
{
public:
    explicit RunningCli(const QStringList& arguments, const QStringList& environment = {})
    {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        // The limit of a wait is the program's own unless a case sets it.
        variables.remove(QStringLiteral("KORVANE_WAIT_LIMIT"));
        for (const QString& setting : environment)
            variables.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        m_process.setProcessEnvironment(variables);
        m_process.setReadChannel(QProcess::StandardError);
        m_clock.start();
        m_process.start(QStringLiteral(KORVANE_CLI), arguments);
        EXPECT_TRUE(m_process.waitForStarted());
    }
    ~RunningCli()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    RunningCli(const RunningCli&) = delete;
    RunningCli& operator=(const RunningCli&) = delete;

    // Until stderr holds the text; false when the program ended without saying it.
    bool saysOnStderr(const QString& text)
    {
        while (!m_err.contains(text)) {
            if (!m_process.waitForReadyRead(60000) && m_process.state() == QProcess::NotRunning) {
                m_err += QString::fromUtf8(m_process.readAllStandardError());
                return m_err.contains(text);
            }
            m_err += QString::fromUtf8(m_process.readAllStandardError());
        }
        return true;
    }
    // Ends the program at once, as a kill -9 would, wherever it is.
    void kill()
    {
        m_process.kill();
        EXPECT_TRUE(m_process.waitForFinished(60000));
    }
    // Waits for the program's exit, unless it was seen already.
    int finish()
    {
        EXPECT_TRUE(m_process.state() == QProcess::NotRunning || m_process.waitForFinished(600000));
        m_elapsed = m_clock.elapsed();
        m_err += QString::fromUtf8(m_process.readAllStandardError());
        m_out = QString::fromUtf8(m_process.readAllStandardOutput());
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit) << m_err.toStdString();
        return m_process.exitCode();
    }
    const QString& err() const { return m_err; }
    const QString& out() const { return m_out; }
    qint64 elapsed() const { return m_elapsed; }

private:
    QProcess m_process;
    QElapsedTimer m_clock;
    QString m_err;
    QString m_out;
    qint64 m_elapsed = 0;
};

} // namespace korvane::testing
