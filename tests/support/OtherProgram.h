#pragma once

#include "catalogue/db/OpenEngine.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <atomic>
#include <gtest/gtest.h>

namespace korvane::testing {

// Another program on a catalogue: the sqlite3 shell on a file, psql on a server's database. It
// holds transactions and changes rows while the program under test works on the same catalogue.
class SqlShell
{
public:
    explicit SqlShell(const QString& location)
        : m_server(db::isServer(location))
    {
        const QString shell
            = QStandardPaths::findExecutable(m_server ? QStringLiteral("psql") : QStringLiteral("sqlite3"));
        EXPECT_FALSE(shell.isEmpty()) << (m_server ? "psql" : "the sqlite3 shell") << " is not installed";
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        if (m_server)
            m_process.start(shell, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                       QStringLiteral("-t"), QStringLiteral("-d"), location});
        else
            m_process.start(shell, {QStringLiteral("-batch"), location});
        EXPECT_TRUE(m_process.waitForStarted());
        if (!m_server)
            run(QStringLiteral(".timeout 5000"));
    }
    ~SqlShell()
    {
        if (m_process.state() == QProcess::Running) {
            m_process.write(m_server ? "\\q\n" : ".quit\n");
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }
    SqlShell(const SqlShell&) = delete;
    SqlShell& operator=(const SqlShell&) = delete;

    // Runs the statements and waits until the shell has done them; returns what they printed.
    QString run(const QString& sql)
    {
        const QString marker = QStringLiteral("--done %1--").arg(++m_runs);
        m_process.write((sql + QStringLiteral("\nSELECT '%1';\n").arg(marker)).toUtf8());
        QString output;
        while (!output.contains(marker)) {
            if (!m_process.waitForReadyRead(120000)) {
                ADD_FAILURE() << "the other program did not answer: " << output.toStdString();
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
    bool m_server;
    QProcess m_process;
    int m_runs = 0;
};

// A trigger another program put on a table, which drops each row an INSERT would add, or a DELETE
// remove, without an error: SQLite's RAISE(IGNORE), PostgreSQL's RETURN NULL from a BEFORE
// trigger. when: a condition on new. or old. that limits it to some rows.
inline void addDroppingTrigger(
    db::Connection& connection, const QString& table, const QString& event, const QString& when = {})
{
    static std::atomic<int> made {0};
    const QString name = QStringLiteral("other_drops_%1").arg(++made);
    if (db::isServer(connection.path())) {
        connection.execute(QStringLiteral("CREATE OR REPLACE FUNCTION other_drops() RETURNS trigger "
                                          "LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$"));
        connection.execute(
            QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW %4 EXECUTE FUNCTION other_drops()")
                .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(when)));
    } else {
        connection.execute(
            QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT RAISE(IGNORE); END")
                .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("WHEN %1").arg(when)));
    }
}

inline void addDroppingTrigger(
    const QString& location, const QString& table, const QString& event, const QString& when = {})
{
    const auto connection = db::open(location, db::Connection::Mode::OpenExisting);
    addDroppingTrigger(*connection, table, event, when);
}

// A trigger another program put on a table of a server's, which fails each INSERT with the given
// SQLSTATE (disk_full, say), as the server fails a statement it cannot carry out.
inline void addFailingTrigger(const QString& location, const QString& table, const QString& sqlState)
{
    const auto connection = db::open(location, db::Connection::Mode::OpenExisting);
    connection->execute(QStringLiteral("CREATE OR REPLACE FUNCTION other_fails() RETURNS trigger LANGUAGE plpgsql "
                                       "AS $$ BEGIN RAISE EXCEPTION 'refused by another program' USING ERRCODE = '%1'; "
                                       "END $$")
                            .arg(sqlState));
    connection->execute(
        QStringLiteral("CREATE TRIGGER other_fails BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION other_fails()")
            .arg(table));
}

} // namespace korvane::testing
