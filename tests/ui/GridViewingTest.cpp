#include "DataControlsFixture.h"
#include "ui/DbGridDelegate.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

using namespace korvane;
using korvane::testing::DataControlsTest;
using State = korvane::dataset::Dataset::State;

namespace {

// What the platform delivers when the wheel turns over a widget: a step is 120, down is negative.
void turnWheel(QWidget* widget, QPoint angle)
{
    const QPoint at = widget->rect().center();
    QWheelEvent event(
        at, widget->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void turnWheel(QWidget* widget, int angle)
{
    turnWheel(widget, QPoint(0, angle));
}

void dragTitleBorder(QHeaderView* titles, int column, int by)
{
    const int border = titles->sectionViewportPosition(column) + titles->sectionSize(column) - 1;
    const int y = titles->height() / 2;
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, QPoint(border, y));
    QTest::mouseMove(titles->viewport(), QPoint(border + by / 2, y));
    QTest::mouseMove(titles->viewport(), QPoint(border + by, y));
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, QPoint(border + by, y));
}

QString tooltipText()
{
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    return shown.toPlainText();
}

} // namespace

// Ctrl+C and Ctrl+Insert copy the current cell's text as it stands; Ctrl+Shift+C copies the row,
// one field a column, with tabs, line breaks and backslashes written as \t, \n (\r) and \\, and a
// null as an empty field.
TEST_F(DataControlsTest, CopyPutsTheCurrentCellOrTheWholeRowOnTheClipboard)
{
    addComponent(
        QStringLiteral("BC847B"), QStringLiteral("1F"), QString(), QStringLiteral("NPN\tsmall\nsignal \\ amp"));
    addComponent(QStringLiteral("BAV99"), QStringLiteral("A7"), QStringLiteral("SOT-23"), QStringLiteral("dual diode"));
    source().setAutoEdit(true); // Insert on its own would add a row
    ui::DbGrid& g = grid();
    g.setFocus();
    const struct
    {
        const char* name;
        int row, column;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString copied;
    } cases[] = {
        {"Ctrl+C", 1, 0, Qt::Key_C, Qt::ControlModifier, QStringLiteral("BC847B")},
        {"Ctrl+Insert", 1, 3, Qt::Key_Insert, Qt::ControlModifier, QStringLiteral("NPN\tsmall\nsignal \\ amp")},
        {"Ctrl+C on a null", 1, 2, Qt::Key_C, Qt::ControlModifier, QString()},
        {"Ctrl+Shift+C", 1, 1, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier,
            QStringLiteral("BC847B\t1F\t\tNPN\\tsmall\\nsignal \\\\ amp")},
        {"Ctrl+Shift+C, another row", 0, 3, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier,
            QStringLiteral("BAV99\tA7\tSOT-23\tdual diode")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table().moveTo(c.row);
        g.setCurrentColumn(c.column);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QSignalSpy released(&g, &ui::DbGrid::keyReleased);
        QTest::keyClick(&g, c.key, c.modifiers);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
        // copying neither moves, nor edits, nor adds a row; the keys are reported as any others
        EXPECT_EQ(table().currentDisplayRow(), c.row);
        EXPECT_EQ(g.currentColumn(), c.column);
        EXPECT_EQ(table().state(), State::Browse);
        EXPECT_EQ(table().recordCount(), 2);
        EXPECT_FALSE(g.isEditorOpen());
        EXPECT_FALSE(released.isEmpty());
    }

    // with no row there is nothing to copy, and the clipboard keeps what it held
    table().first();
    table().remove();
    table().remove();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(&g, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&g, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

// A value too long for its column ends in an ellipsis, and the whole value shows as a tooltip
// while the mouse rests on it; a value that fits has no tooltip.
TEST_F(DataControlsTest, AValueCutOffByItsColumnEndsInAnEllipsisAndShowsWholeAsATooltip)
{
    const QString longValue = QStringLiteral("<b>") + QString(47, QLatin1Char('W')); // shown as it is, not as markup
    addComponent(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("SOT-23"), longValue);
    ui::DbGrid& g = grid();
    // the cell's text starts 2 pixels in from its left border and ends 3 short of its right one
    const QString shown = g.fontMetrics().elidedText(longValue, Qt::ElideRight, g.cellRect(0, 3).width() - 5);
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << "the value fits its column: " << shown.toStdString();
    addComponent(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("SOT-23"), shown);
    addComponent(QStringLiteral("C"), QStringLiteral("3"));
    table().close();
    table().open();
    table().last(); // neither row compared is the current one, which is tinted
    ASSERT_EQ(g.displayText(1, 3), shown);

    auto cellPicture = [&](int row) { return g.viewport()->grab(g.cellRect(row, 3)).toImage(); };
    EXPECT_EQ(cellPicture(0), cellPicture(1));

    QTest::mouseMove(g.viewport(), g.cellRect(0, 3).center());
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 60000));
    EXPECT_EQ(tooltipText(), longValue);
    // a screen reader has the whole value too
    QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(&g);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->tableInterface()->cellAt(0, 3)->text(QAccessible::Name), longValue);

    for (const auto& [row, column] : {std::pair {1, 3}, std::pair {0, 1}}) {
        SCOPED_TRACE(row * 10 + column);
        const QPoint at = g.cellRect(row, column).center();
        QHelpEvent rest(QEvent::ToolTip, at, g.viewport()->mapToGlobal(at));
        QApplication::sendEvent(g.viewport(), &rest);
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 60000));
    }
}

// The user widens or narrows a column by dragging the border of its title. The width holds while
// the grid shows rows of any dataset, until its columns are set anew.
TEST_F(DataControlsTest, DraggingATitleBorderResizesItsColumnUntilTheColumnsAreSetAgain)
{
    addNumberedComponents(5);
    ui::DbGrid& g = grid();
    QHeaderView* titles = g.horizontalHeader();
    const int typeWidth = titles->sectionSize(0);

    dragTitleBorder(titles, 1, 40);
    EXPECT_EQ(titles->sectionSize(1), 72 + 40);
    dragTitleBorder(titles, 2, -30);
    EXPECT_EQ(titles->sectionSize(2), 72 - 30);
    EXPECT_EQ(titles->sectionSize(0), typeWidth);
    EXPECT_EQ(titles->sectionSize(3), 384);
    EXPECT_EQ(g.cellRect(0, 3).left(), titles->sectionViewportPosition(3));

    table().close();
    table().open();
    g.setFont(QFont(g.font().family(), g.font().pointSize() + 1));
    EXPECT_EQ(titles->sectionSize(1), 72 + 40);
    EXPECT_EQ(titles->sectionSize(2), 72 - 30);

    // rows keep the grid's height, however their indicators are dragged
    QHeaderView* indicators = g.verticalHeader();
    const int rowHeight = indicators->sectionSize(0);
    const int rowBorder = indicators->sectionViewportPosition(0) + rowHeight - 1;
    QTest::mousePress(indicators->viewport(), Qt::LeftButton, {}, QPoint(4, rowBorder));
    QTest::mouseMove(indicators->viewport(), QPoint(4, rowBorder + 20));
    QTest::mouseRelease(indicators->viewport(), Qt::LeftButton, {}, QPoint(4, rowBorder + 20));
    EXPECT_EQ(indicators->sectionSize(0), rowHeight);

    // a double click on a title's border fits the column to what it shows, and holds as a drag does
    const int narrowed = titles->sectionSize(2);
    const int border = titles->sectionViewportPosition(2) + narrowed - 1;
    QTest::mouseDClick(titles->viewport(), Qt::LeftButton, {}, QPoint(border, titles->height() / 2));
    EXPECT_GT(titles->sectionSize(2), narrowed);
    for (int row = 0; row < 5; ++row) {
        const QString text = g.displayText(row, 2);
        EXPECT_EQ(ui::DbGridDelegate::fittedText(text, g.fontMetrics(), g.cellRect(row, 2)), text) << row;
    }
    const int fitted = titles->sectionSize(2);
    table().close();
    table().open();
    EXPECT_EQ(titles->sectionSize(2), fitted);

    g.setColumns(g.columns());
    EXPECT_EQ(titles->sectionSize(1), 72);
    EXPECT_EQ(titles->sectionSize(2), 72);
}

// Zoomed, the grid shows its cells and titles at the percentage of their fonts, in rows and columns
// grown with them, so each column shows as much of its text; a width the user dragged stays.
TEST_F(DataControlsTest, ZoomGrowsTheRowsAndColumnsWithTheText)
{
    addNumberedComponents(5);
    ui::DbGrid& g = grid();
    QHeaderView* titles = g.horizontalHeader();
    const qreal cellPoints = g.font().pointSizeF();
    const qreal titlePoints = g.titleFont().pointSizeF();
    const int rowHeight = g.rowHeight();
    const int typeWidth = titles->sectionSize(0);
    dragTitleBorder(titles, 2, -30);

    g.setZoom(150);
    EXPECT_DOUBLE_EQ(g.font().pointSizeF(), cellPoints * 1.5);
    EXPECT_DOUBLE_EQ(g.titleFont().pointSizeF(), titlePoints * 1.5);
    EXPECT_GT(g.rowHeight(), rowHeight);
    EXPECT_EQ(g.verticalHeader()->sectionSize(0), g.rowHeight());
    EXPECT_GT(titles->sectionSize(0), typeWidth);
    EXPECT_EQ(titles->sectionSize(1), 72 * 3 / 2);
    EXPECT_EQ(titles->sectionSize(2), 72 - 30);
    EXPECT_EQ(titles->sectionSize(3), 384 * 3 / 2);

    g.setZoom(100);
    EXPECT_DOUBLE_EQ(g.font().pointSizeF(), cellPoints);
    EXPECT_DOUBLE_EQ(g.titleFont().pointSizeF(), titlePoints);
    EXPECT_EQ(g.rowHeight(), rowHeight);
    EXPECT_EQ(titles->sectionSize(0), typeWidth);
    EXPECT_EQ(titles->sectionSize(1), 72);
    EXPECT_EQ(titles->sectionSize(3), 384);
}

// The wheel moves the current row a row a step, as the classic grid does, and tells so; the rows
// in sight and the description box follow.
TEST_F(DataControlsTest, TheWheelMovesTheCurrentRowAStepAtATime)
{
    addNumberedComponents(40);
    ui::DbGrid& g = grid();
    QSignalSpy turned(&g, &ui::DbGrid::wheelTurned);
    auto told = [&] {
        QList<int> rows;
        for (const QList<QVariant>& arguments : std::as_const(turned))
            rows << arguments.at(0).toInt();
        turned.clear();
        return rows;
    };

    turnWheel(g.viewport(), -120);
    EXPECT_EQ(table().currentDisplayRow(), 1);
    EXPECT_EQ(told(), QList<int> {1});

    turnWheel(g.viewport(), -240); // two steps at once
    EXPECT_EQ(table().currentDisplayRow(), 3);
    EXPECT_EQ(told(), QList<int> {2});

    for (int i = 0; i < 3; ++i)
        turnWheel(g.viewport(), 40); // a fine wheel: a step in three parts
    EXPECT_EQ(table().currentDisplayRow(), 2);
    EXPECT_EQ(told(), QList<int> {-1});

    turnWheel(g.viewport(), -60);
    turnWheel(g.viewport(), 60); // half a step down, then half up: nothing
    EXPECT_EQ(table().currentDisplayRow(), 2);
    EXPECT_TRUE(told().isEmpty());

    turnWheel(g.viewport(), QPoint(-120, 0)); // sideways
    EXPECT_EQ(table().currentDisplayRow(), 2);
    EXPECT_TRUE(told().isEmpty());

    for (int i = 0; i < 3; ++i)
        turnWheel(g.viewport(), 120); // past the first row
    EXPECT_EQ(table().currentDisplayRow(), 0);
    EXPECT_EQ(told(), (QList<int> {-1, -1, -1}));

    for (int i = 0; i < 25; ++i)
        turnWheel(g.viewport(), -120);
    EXPECT_EQ(table().currentDisplayRow(), 25);
    EXPECT_FALSE(g.rowRect(25).isNull());
    EXPECT_GT(g.firstVisibleRow(), 0);
    EXPECT_EQ(memo().toPlainText(), QStringLiteral("description 25"));
    EXPECT_EQ(table().recordCount(), 40);

    // a row being edited is posted when the wheel leaves it, as when a key does
    source().setAutoEdit(true);
    g.setCurrentColumn(1);
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_F2);
    ASSERT_TRUE(g.isEditorOpen());
    QTest::keyClicks(g.cellEditor(), QStringLiteral("9")); // in place of the selected 25
    turnWheel(g.viewport(), -120);
    EXPECT_EQ(table().state(), State::Browse);
    EXPECT_EQ(table().currentDisplayRow(), 26);
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'T000025' AND E_MARKING = '9'")), 1);
}

// Deleting the last row leaves the rows in sight starting at the top of the grid, as everywhere
// else, rather than the last row at the bottom and a row cut in half above.
TEST_F(DataControlsTest, DeletingTheLastRowLeavesNoRowCutInHalf)
{
    addNumberedComponents(40);
    ui::DbGrid& g = grid();
    ASSERT_NE(g.viewport()->height() % g.rowHeight(), 0) << "a grid of whole rows would not show the fault";
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        m_dialogs.confirmations = {true};
        QTest::keyClick(&g, Qt::Key_Delete, Qt::ControlModifier);
        QCoreApplication::processEvents();
        ASSERT_EQ(table().recordCount(), 39 - i);
        const int first = g.firstVisibleRow();
        EXPECT_EQ(g.rowViewportPosition(first), 0);
        EXPECT_EQ(g.verticalHeader()->sectionViewportPosition(first), 0);
        const QRect last = g.rowRect(table().currentDisplayRow());
        EXPECT_EQ(table().currentDisplayRow(), 38 - i);
        EXPECT_FALSE(last.isNull());
        EXPECT_LE(last.bottom(), g.viewport()->height() - 1);
    }
}
