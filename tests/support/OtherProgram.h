#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

namespace korvane::testing {

// The sqlite3 shell on a catalogue: another program that holds transactions and changes rows
// while the program under test works on the same file.
class SqliteShell
{
public:
    explicit SqliteShell(const QString& database)
    {
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        EXPECT_FALSE(shell.isEmpty()) << "the sqlite3 shell is not installed";
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(shell, {QStringLiteral("-batch"), database});
        EXPECT_TRUE(m_process.waitForStarted());
        run(QStringLiteral(".timeout 5000"));
    }
    ~SqliteShell()
    {
        if (m_process.state() == QProcess::Running) {
            m_process.write(".quit\n");
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }
    SqliteShell(const SqliteShell&) = delete;
    SqliteShell& operator=(const SqliteShell&) = delete;

    // Runs the statements and waits until the shell has done them; returns what they printed.
    QString run(const QString& sql)
    {
        const QString marker = QStringLiteral("--done %1--").arg(++m_runs);
        m_process.write((sql + QStringLiteral("\nSELECT '%1';\n").arg(marker)).toUtf8());
        QString output;
        while (!output.contains(marker)) {
            if (!m_process.waitForReadyRead(10000)) {
                ADD_FAILURE() << "the sqlite3 shell did not answer: " << output.toStdString();
                return output;
            }
            output += QString::fromUtf8(m_process.readAll());
        }
        return output.left(output.indexOf(marker)).trimmed();
    }

    // A reader in the middle of a transaction, as a long report or an export in another program.
    void holdReadLock() { run(QStringLiteral("BEGIN; SELECT count(*) FROM Component;")); }
    void release() { run(QStringLiteral("COMMIT;")); }

private:
    QProcess m_process;
    int m_runs = 0;
};

} // namespace korvane::testing
