/*
 * Stores labels and bar percentages in call order, repeats included, and counts the other calls;
 * how the two lists interleaved is not kept.
 */
#pragma once

#include "maintenance/Progress.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace korvane::testing {

// Every value a command shows, in order.
class RecordingProgress : public maintenance::Progress
{
public:
    void setLabel(const QString& text) override { labels << text; }
    void setBar(int percent) override { bars.push_back(percent); }
    void rowsChanged() override { ++counterRefreshes; }
    void repaint() override { ++repaints; }
    void finished() override { ++finishedCalls; }

    // Nothing here resets these, so a second command adds to the first's.
    QStringList labels;
    std::vector<int> bars;
    int counterRefreshes = 0;
    int repaints = 0;
    int finishedCalls = 0;
};

} // namespace korvane::testing
