#pragma once

#include "maintenance/Progress.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

namespace korvane::cli {

// Progress on a terminal: one line rewritten at most ten times a second. On stderr that is no
// terminal nothing shows; the label stays for the command's report.
class TerminalProgress : public maintenance::Progress
{
public:
    explicit TerminalProgress(std::FILE* err);
    void setLabel(const QString& text) override { m_label = text; }
    void setBar(int percent) override { m_percent = percent; }
    void rowsChanged() override { }
    void repaint() override;
    void finished() override;
    const QString& label() const { return m_label; }

private:
    std::FILE* m_err;
    bool m_terminal;
    QElapsedTimer m_clock;
    QString m_label;
    int m_percent = 0;
};

} // namespace korvane::cli
