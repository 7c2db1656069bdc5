#pragma once

#include <QString>

namespace korvane::maintenance {

// Where a long command reports its progress: the window's label and bar, or a terminal.
class Progress
{
public:
    virtual ~Progress() = default;
    virtual void setLabel(const QString& text) = 0;
    // A label whose count (the wording's %1) moves a row at a time: a sink that shows the label
    // less often than it is set may keep both and format the text only when it shows it.
    virtual void setCountLabel(const QString& wording, qulonglong count) { setLabel(wording.arg(count)); }
    virtual void setBar(int percent) = 0;
    virtual void rowsChanged() = 0; // the record counters are due
    virtual void repaint() = 0; // the state may show now; the sink decides how often it does
    virtual void finished() = 0; // the final state must show
};

// Progress shown nowhere: for a command whose caller has nothing to show it on.
class SilentProgress : public Progress
{
public:
    void setLabel(const QString&) override { }
    void setBar(int) override { }
    void rowsChanged() override { }
    void repaint() override { }
    void finished() override { }
};

// The truncated quotient done * 100 / total, computed in floating point.
int percent(double done, double total);

} // namespace korvane::maintenance
