/*
 * Draws one progress line through tell and erases it at the end, but only when the stream is a
 * terminal.
 */
#include "app/cli/TerminalProgress.h"

#include "app/cli/Output.h"

#include <unistd.h>

namespace korvane::cli {

TerminalProgress::TerminalProgress(std::FILE* err)
    : m_err(err)
    , m_terminal(isatty(fileno(err)) == 1)
{
    // Started here, the clock keeps work done within 100 ms from drawing anything.
    m_clock.start();
}

void TerminalProgress::repaint()
{
    if (m_terminal && m_clock.elapsed() >= 100) {
        tell(m_err, QStringLiteral("\r%1 %2%\x1b[K").arg(label()).arg(m_percent));
        std::fflush(m_err);
        m_clock.restart();
    }
}

void TerminalProgress::finished()
{
    if (m_terminal)
        tell(m_err, QStringLiteral("\r\x1b[K"));
}

} // namespace korvane::cli
