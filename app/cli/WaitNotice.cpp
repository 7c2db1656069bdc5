/*
 * Tells the user once, on the given stream, that a command is held up by another program; later
 * waits on the same object print nothing.
 */
#include "app/cli/WaitNotice.h"

#include <QCoreApplication>
#include <QString>
#include <unistd.h>
#include <utility>

namespace korvane::cli {

StderrWaitNotice::StderrWaitNotice(std::FILE* err)
    : m_err(err)
    , m_installed(*this)
{ }

void StderrWaitNotice::waitStarted(const QString& where)
{
    if (std::exchange(m_said, true))
        return;
    // On a terminal the line of progress is cleared first.
    const QString clear = isatty(fileno(m_err)) == 1 ? QStringLiteral("\r\x1b[K") : QString();
    // The limit is divided by 1000.0 to show seconds with their fraction: 2500 prints as 2.5.
    const QByteArray line = (clear
                             + QCoreApplication::translate("korvane::cli",
                                 "korvane-cli: 正在等待其他程序…（%1 正被其他程序使用，最多等待 %2 秒）\n")
                                   .arg(where, QString::number(db::waitLimit() / 1000.0)))
                                .toUtf8();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), m_err);
    // Flushed so that the line appears during the wait even on a buffered stream.
    std::fflush(m_err);
}

} // namespace korvane::cli
