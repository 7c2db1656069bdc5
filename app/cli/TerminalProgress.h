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
    void setLabel(const QString& text) override
    {
        m_label = text;
        m_counted = false;
    }
    // Kept as it is: the text is made only when the line is drawn or the label asked for.
    void setCountLabel(const QString& wording, qulonglong count) override
    {
        m_label = wording;
        m_count = count;
        m_counted = true;
    }
    void setBar(int percent) override { m_percent = percent; }
    void rowsChanged() override { }
    void repaint() override;
    void finished() override;
    QString label() const { return m_counted ? m_label.arg(m_count) : m_label; }

private:
    std::FILE* m_err;
    bool m_terminal;
    QElapsedTimer m_clock;
    QString m_label; // with a count, its wording
    qulonglong m_count = 0;
    bool m_counted = false;
    int m_percent = 0;
};

} // namespace korvane::cli
