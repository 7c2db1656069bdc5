#include "WindowFixture.h"
#include "ui/DbGrid.h"
#include "ui/DbMemo.h"

#include <QApplication>
#include <QHeaderView>
#include <QSettings>

namespace korvane::testing {

namespace {

// The size of the text in the controls that show the data, and what the window shows of them.
struct Seen
{
    qreal gridPoints;
    qreal titlePoints;
    qreal memoPoints;
    qreal packageGridPoints;
    int rowsInSight;
    int codeColumnWidth;
    QSize window;
    QRect grid;

    bool operator==(const Seen&) const = default;
};

} // namespace

class TextZoomTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (int i = 0; i < 40; ++i)
            addComponent(QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("C%1").arg(i));
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        // The size is kept between runs: the other tests' windows start at the normal one.
        QSettings().remove(QStringLiteral("TMainForm/textZoom"));
    }

    app::TMainForm& openActiveWindow()
    {
        auto& window = openWindow();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }

    Seen seen()
    {
        ui::DbGrid& grid = *ui().DBGrid1;
        return {grid.font().pointSizeF(), grid.titleFont().pointSizeF(), ui().DBMemoDescription->font().pointSizeF(),
            ui().DBGrid2->font().pointSizeF(), grid.visibleRowCount(), grid.horizontalHeader()->sectionSize(1),
            m_window->size(), grid.geometry()};
    }

    void press(QWidget* where, Qt::Key key)
    {
        where->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
    }
};

// Ctrl++ and Ctrl+- make the grids' and the description's text larger and smaller in steps, with
// the focus anywhere on the page; the window and its controls keep their sizes, so fewer rows show;
// Ctrl+0 brings the normal size back.
TEST_F(TextZoomTest, CtrlPlusMinusAndZeroChangeTheTextOfTheDataInTheSameWindow)
{
    openActiveWindow();
    const Seen normal = seen();
    ASSERT_GT(normal.gridPoints, 0);

    press(ui().EditTypeSearch, Qt::Key_Plus);
    const Seen larger = seen();
    EXPECT_GT(larger.gridPoints, normal.gridPoints);
    EXPECT_GT(larger.titlePoints, normal.titlePoints);
    EXPECT_GT(larger.memoPoints, normal.memoPoints);
    EXPECT_GT(larger.packageGridPoints, normal.packageGridPoints);
    EXPECT_GT(larger.codeColumnWidth, normal.codeColumnWidth) << "the column shows as many characters";
    EXPECT_EQ(larger.window, normal.window);
    EXPECT_EQ(larger.grid, normal.grid);

    // Up to the largest step, from the grid, the description and the search box alike, and no further.
    for (QWidget* where : {static_cast<QWidget*>(ui().DBGrid1), static_cast<QWidget*>(ui().DBMemoDescription),
             static_cast<QWidget*>(ui().EditTypeSearch)})
        for (int i = 0; i < 10; ++i)
            press(where, Qt::Key_Plus);
    const Seen largest = seen();
    EXPECT_LE(largest.gridPoints, 2 * normal.gridPoints);
    EXPECT_LT(largest.rowsInSight, normal.rowsInSight);
    EXPECT_GT(largest.rowsInSight, 1);
    EXPECT_EQ(largest.window, normal.window);
    EXPECT_EQ(largest.grid, normal.grid);
    press(ui().DBGrid1, Qt::Key_Plus);
    EXPECT_EQ(seen(), largest);

    press(ui().DBGrid1, Qt::Key_Minus);
    EXPECT_LT(seen().gridPoints, largest.gridPoints);
    press(ui().DBMemoDescription, Qt::Key_0);
    EXPECT_EQ(seen(), normal);

    for (int i = 0; i < 10; ++i)
        press(ui().EditTypeSearch, Qt::Key_Minus);
    const Seen smallest = seen();
    EXPECT_LT(smallest.gridPoints, normal.gridPoints);
    EXPECT_GE(smallest.gridPoints, normal.gridPoints / 2);
    EXPECT_GT(smallest.rowsInSight, normal.rowsInSight);
    EXPECT_EQ(smallest.window, normal.window);
    press(ui().EditTypeSearch, Qt::Key_Minus);
    EXPECT_EQ(seen(), smallest);
}

// The text keeps its size the next time the window opens.
TEST_F(TextZoomTest, TheSizeIsKeptBetweenRuns)
{
    openActiveWindow();
    const Seen normal = seen();
    press(ui().DBGrid1, Qt::Key_Plus);
    press(ui().DBGrid1, Qt::Key_Plus);
    const Seen larger = seen();
    ASSERT_GT(larger.gridPoints, normal.gridPoints);
    m_window->close();
    m_window.reset();

    openActiveWindow();
    EXPECT_EQ(seen(), larger);
    press(ui().DBGrid1, Qt::Key_0);
    m_window->close();
    m_window.reset();
    openActiveWindow();
    EXPECT_EQ(seen(), normal);
}

// The keys as keyboards send them: plus on the main keys or the keypad, and the equals sign that
// shares plus's key on many keyboards.
TEST_F(TextZoomTest, EachKeyForLargerOrSmallerTextTakesOneStep)
{
    openActiveWindow();
    const qreal normal = seen().gridPoints;
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool larger;
    } keys[] = {
        {"Ctrl++", Qt::Key_Plus, Qt::ControlModifier, true},
        {"Ctrl+= (plus's key)", Qt::Key_Equal, Qt::ControlModifier, true},
        {"Ctrl and the keypad's plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, true},
        {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier, false},
        {"Ctrl and the keypad's minus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, false},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        press(ui().DBGrid1, Qt::Key_0);
        ASSERT_EQ(seen().gridPoints, normal);
        ui().DBGrid1->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
        if (k.larger)
            EXPECT_GT(seen().gridPoints, normal);
        else
            EXPECT_LT(seen().gridPoints, normal);
    }
}
} // namespace korvane::testing
