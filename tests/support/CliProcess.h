#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace korvane::testing {

struct CliOutcome
{
    bool crashed = false; // ended by a signal (an abort, say) rather than by exiting
    int status = -1;
    QString out;
    QString err;
};

// korvane-cli run as the separate program a user starts.
inline CliOutcome runCli(const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.start(QStringLiteral(KORVANE_CLI), arguments);
    CliOutcome outcome;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        outcome.crashed = true;
    }
    outcome.crashed = outcome.crashed || process.exitStatus() == QProcess::CrashExit;
    outcome.status = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

inline QStringList onCatalogue(const QString& database, QStringList arguments)
{
    return QStringList{QStringLiteral("--db"), database} + arguments;
}

} // namespace korvane::testing
