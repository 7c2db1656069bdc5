#include "WindowFixture.h"
#include "ui/DbGrid.h"
#include "ui/DbMemo.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <cstdlib>
#include <functional>

namespace korvane::testing {

namespace {

// Where a part of a scroll bar (its thumb, an arrow, the track on either side) is drawn.
QRect partOf(const QScrollBar& bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    if (bar.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

// Drags the thumb with the mouse, its middle from where it is to the point, as a user does.
void dragThumb(QScrollBar& bar, QPoint to)
{
    const QPoint from = partOf(bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(&bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(&bar, (from + to) / 2);
    QTest::mouseMove(&bar, to);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, to);
}

QString type(int i)
{
    return QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0'));
}

} // namespace

class GridScrollBarTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (int i = 0; i < rows; ++i)
            addComponent(type(i), QStringLiteral("C%1").arg(i), {}, {}, QStringLiteral("description %1").arg(i));
    }

    static constexpr int rows = 100;
};

// The grid's scroll bar moves the current row as the classic grid's does, and the counters and the
// description follow it: the thumb dragged to the end shows the last rows with the last one current.
TEST_F(GridScrollBarTest, TheCurrentRowFollowsTheScrollBar)
{
    openWindow();
    ui::DbGrid& grid = *ui().DBGrid1;
    QScrollBar& bar = *grid.verticalScrollBar();
    const int page = bar.pageStep(); // the rows wholly in sight
    ASSERT_GT(page, 3);
    ASSERT_EQ(bar.maximum(), rows - page);
    const QRect groove = partOf(bar, QStyle::SC_ScrollBarGroove);
    struct Case
    {
        const char* name;
        std::function<void()> use;
        int currentRow; // counted from 0
        int firstRowInSight;
    };
    const Case cases[] = {
        {"thumb dragged to the end", [&] { dragThumb(bar, QPoint(groove.center().x(), groove.bottom() + 20)); },
            rows - 1, rows - page},
        {"thumb dragged back to the top", [&] { dragThumb(bar, QPoint(groove.center().x(), groove.top() - 20)); }, 0,
            0},
        {"down arrow: the row just below the rows in sight",
            [&] { QTest::mouseClick(&bar, Qt::LeftButton, {}, partOf(bar, QStyle::SC_ScrollBarAddLine).center()); },
            page, 1},
        {"track below the thumb: a page on",
            [&] { QTest::mouseClick(&bar, Qt::LeftButton, {}, partOf(bar, QStyle::SC_ScrollBarAddPage).center()); },
            2 * page, page + 1},
        {"up arrow: the row just above the rows in sight",
            [&] { QTest::mouseClick(&bar, Qt::LeftButton, {}, partOf(bar, QStyle::SC_ScrollBarSubLine).center()); },
            page, page},
        {"thumb dragged to the middle of its track",
            [&] { dragThumb(bar, QPoint(groove.center().x(), groove.top() + groove.height() / 2)); }, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.use();
        const int current = grid.dataModel()->currentRow();
        if (c.currentRow >= 0) {
            EXPECT_EQ(current, c.currentRow);
            EXPECT_EQ(grid.firstVisibleRow(), c.firstRowInSight);
        } else {
            // Half way down the rows, give or take what a pixel of the track is worth.
            EXPECT_LE(std::abs(current - rows / 2), rows / 10) << current;
        }
        EXPECT_FALSE(grid.rowRect(current).isNull()) << "the current row is in sight";
        EXPECT_EQ(panel(1), QStringLiteral("当前记录：第%1条").arg(current + 1));
        EXPECT_EQ(ui().DBMemoDescription->toPlainText(), QStringLiteral("description %1").arg(current));
    }
}

} // namespace korvane::testing
