/*
 * Drives a TerminalProgress and a RecordingProgress through the same steps and compares the labels
 * they end up with. A Step is a stored call on a Progress, so one list serves both sinks. The
 * terminal is also repainted after each step, which must not disturb the label it reports.
 */
#include "app/cli/TerminalProgress.h"

#include "QtPrinters.h"
#include "support/RecordingProgress.h"

#include <QString>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using korvane::cli::TerminalProgress;
using korvane::maintenance::Progress;
using korvane::testing::RecordingProgress;

namespace {

using Step = std::function<void(Progress&)>;

Step label(const char* text)
{
    // The lambda keeps the pointer, not the text, so the text must outlive the step; the string
    // literals in the table do.
    return [text](Progress& progress) { progress.setLabel(QString::fromUtf8(text)); };
}

Step count(const char* wording, qulonglong n)
{
    return [wording, n](Progress& progress) { progress.setCountLabel(QString::fromUtf8(wording), n); };
}

struct LabelCase
{
    const char* name;
    std::vector<Step> steps;
};

} // namespace

// The terminal keeps a count's wording and formats it when asked: the label the command reports
// is the one a sink that formats every row holds last.
TEST(TerminalProgress, LabelIsTheLastOneFormattedAsEveryRowWouldBe)
{
    const std::vector<LabelCase> cases = {
        {"no label", {}},
        {"a plain label", {label("正在删除...")}},
        {"counted rows", {count("正在导入数据...%1", 1), count("正在导入数据...%1", 2), count("正在导入数据...%1", 3)}},
        {"a large count", {count("正在导入数据...%1", 18446744073709551615ULL)}},
        {"the result after the count", {count("正在导入数据...%1", 7), label("导入新数据7条")}},
        {"a count after a label", {label("正在打开..."), count("已复制 %1 行", 1000)}},
        {"a count whose wording holds a percent", {count("%1 % 完成", 5)}},
        {"a label that holds %1 itself", {count("正在导入数据...%1", 2), label("文字 %1 原样")}},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalProgress terminal(stderr);
        RecordingProgress recorded;
        for (const Step& step : c.steps) {
            step(terminal);
            step(recorded);
            terminal.repaint();
        }
        // With no steps nothing was recorded, and last() may not be called on an empty list, so
        // the expected label is then an empty QString.
        EXPECT_EQ(terminal.label(), recorded.labels.isEmpty() ? QString() : recorded.labels.last());
    }
}
