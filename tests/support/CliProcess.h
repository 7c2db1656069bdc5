#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <csignal>
#include <sys/resource.h>

namespace korvane::testing {

struct CliOutcome
{
    bool crashed = false; // ended by a signal (an abort, say) or never ended, rather than exiting
    int status = -1;
    QString out;
    QString err;
};

struct CliLimits
{
    rlim_t addressSpace = 0; // bytes; 0 for no limit
    bool keepOutput = true; // false: what it prints on stdout is dropped
    int timeoutMs = 600000;
    rlim_t fileSize = 0; // bytes any file may grow to (ulimit -f); 0 for no limit
    const char* standardOutput = nullptr; // a file stdout goes to instead of the outcome
    QString standardInput {}; // a file stdin comes from; none: an empty pipe
    QString workingDirectory {}; // empty: the test's own
    QStringList environment {}; // NAME=VALUE set for the program, over the test's own
};

// 512 MB: a file that made the program read or allocate without bound ends it with a signal.
inline const CliLimits littleMemory = [] {
    CliLimits limits;
    limits.addressSpace = rlim_t(512) << 20;
    limits.keepOutput = false;
    return limits;
}();

// AddressSanitizer reserves terabytes of address space at start, so no limit on it can work.
constexpr bool addressSpaceLimitsWork()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

// A program run as the separate program a user starts.
inline CliOutcome runProgram(const QString& program, const QStringList& arguments, CliLimits limits = {})
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!limits.standardInput.isEmpty())
        process.setStandardInputFile(limits.standardInput);
    if (!limits.workingDirectory.isEmpty())
        process.setWorkingDirectory(limits.workingDirectory);
    if (!limits.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : limits.environment)
            environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(environment);
    }
    if (!limits.keepOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    if (limits.standardOutput)
        process.setStandardOutputFile(QString::fromLocal8Bit(limits.standardOutput));
    process.setChildProcessModifier([limits] {
        if (limits.addressSpace) {
            const rlimit limit {limits.addressSpace, limits.addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (limits.fileSize) {
            const rlimit limit {limits.fileSize, limits.fileSize};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // As a shell starts it: the limit's signal ends the program unless it sees to it.
            std::signal(SIGXFSZ, SIG_DFL);
        }
    });
    process.start();
    if (limits.standardInput.isEmpty())
        process.closeWriteChannel();
    CliOutcome outcome;
    if (!process.waitForStarted() || !process.waitForFinished(limits.timeoutMs)) {
        process.kill();
        process.waitForFinished();
        outcome.crashed = true;
        outcome.err = QStringLiteral("did not run to its end: ") + process.errorString();
        return outcome;
    }
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.status = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// korvane-cli run as the separate program a user starts.
inline CliOutcome runCli(const QStringList& arguments, CliLimits limits = {})
{
    return runProgram(QStringLiteral(KORVANE_CLI), arguments, std::move(limits));
}

inline QStringList onCatalogue(const QString& database, QStringList arguments)
{
    return QStringList {QStringLiteral("--db"), database} + arguments;
}

} // namespace korvane::testing
