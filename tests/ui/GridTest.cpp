/*
 * Works the grid as a user would, with simulated keys and mouse clicks in the fixture's shown
 * window, and compares the outcome at several levels: the cell editor, the dataset's state and
 * current record, and the rows in the database. Text typed into a cell passes from the editor to
 * the dataset's field and is written to the database when the row is posted, so many tests check
 * these stages apart. Other tests change the dataset directly and look at how the grid scrolls,
 * paints and redraws its cells. Most of them are tables of cases run against one grid, where the
 * loop puts the starting state back.
 */
#include "DataControlsFixture.h"
#include "ui/CharacterLimit.h"
#include "ui/DbGridDelegate.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <functional>

using namespace korvane;
using korvane::testing::DataControlsTest;
using State = korvane::dataset::Dataset::State;

namespace {

// Counts the paints the grid's viewport receives.
class PaintCounter : public QObject
{
public:
    // The object watches from outside as an event filter. Qt removes the filter when the object is
    // destroyed, so a local counter may go before the grid does.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the viewport, which then paints as usual.
        return false;
    }
};

} // namespace

TEST_F(DataControlsTest, GridAsksOnlyForTheRowsInSight)
{
    constexpr int rows = 200000;
    addNumberedComponents(rows);
    ui::DbGrid& g = grid();
    const int columns = g.columnCount();
    ASSERT_EQ(columns, 4);
    const int inSight = g.visibleRowCount();
    // Guards for the limits below: with no rows in sight, or with hundreds, the comparison of
    // fetched cells would prove little.
    ASSERT_GT(inSight, 3);
    EXPECT_LT(inSight, 20);

    const quint64 before = g.fetchedCellCount();
    // repaint() paints before it returns, so the difference in the counter belongs to this one
    // paint. It may not exceed the rows in sight times the four columns.
    g.viewport()->repaint();
    const quint64 firstPaint = g.fetchedCellCount() - before;
    EXPECT_GT(firstPaint, 0u);
    EXPECT_LE(firstPaint, quint64(inSight * columns));

    QScrollBar* bar = g.verticalScrollBar();
    // The bar counts rows, not pixels, and stops when the last row is wholly in sight: if 10 whole
    // rows fit, the maximum is 199990.
    EXPECT_EQ(bar->maximum(), rows - g.viewport()->height() / g.rowHeight());
    bar->setValue(bar->maximum());
    const quint64 beforeEnd = g.fetchedCellCount();
    g.viewport()->repaint();
    EXPECT_LE(g.fetchedCellCount() - beforeEnd, quint64(inSight * columns));
    // A row out of sight has a null rectangle, which tells here that the end is shown and the top
    // is not.
    EXPECT_FALSE(g.rowRect(rows - 1).isNull());
    EXPECT_TRUE(g.rowRect(0).isNull());
    EXPECT_EQ(g.displayText(rows - 1, 0), numberedType(rows - 1));
    EXPECT_EQ(table().recNo(), 1); // scrolling shows rows, it does not move to them

    // No object per row: the grid holds the same few children for any number of rows.
    EXPECT_LT(g.findChildren<QObject*>().size(), 40);
}

TEST_F(DataControlsTest, CellsAndTitlesReadThroughAccessibility)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"), QStringLiteral("NPN"));
    addComponent(QStringLiteral("BAV99"), QStringLiteral("A7"), QStringLiteral("SOT-23"), QStringLiteral("dual diode"));
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&grid());
    ASSERT_NE(view, nullptr);
    QAccessibleTableInterface* cells = view->tableInterface();
    ASSERT_NE(cells, nullptr);
    // The table is ordered by type, so BAV99 is row 0 although it was added second.
    EXPECT_EQ(cells->rowCount(), 2);
    EXPECT_EQ(cells->columnCount(), 4);
    const struct
    {
        int row;
        int column;
        const char* text;
    } expected[] = {{0, 0, "BAV99"}, {1, 0, "BC847B"}, {1, 1, "1F"}, {0, 2, "SOT-23"}, {0, 3, "dual diode"}};
    for (const auto& e : expected) {
        QAccessibleInterface* cell = cells->cellAt(e.row, e.column);
        ASSERT_NE(cell, nullptr) << e.row << "," << e.column;
        EXPECT_EQ(cell->text(QAccessible::Name), QLatin1String(e.text)) << e.row << "," << e.column;
    }
    // The title is read out, not the field name E_PACKAGE.
    EXPECT_EQ(cells->columnDescription(2), QStringLiteral("Package"));
}

TEST_F(DataControlsTest, GridFollowsManyLayoutChangesWithOnePaint)
{
    addNumberedComponents(600);
    ui::DbGrid& g = grid();
    // Settles any paint still pending from the window's opening, so the counter starts from zero
    // for the removals.
    g.viewport()->repaint();
    PaintCounter counter(g.viewport());
    // After a removal the next row becomes current, so the loop eats the table from the top:
    // T000000 to T000499 go, 100 rows remain and T000500 is first.
    for (int i = 0; i < 500; ++i)
        table().remove();
    EXPECT_EQ(counter.paints, 0); // nothing painted while the rows were going
    // Update requests wait in the event queue and are merged there, which is why 500 removals may
    // cost two paints at most.
    QCoreApplication::processEvents();
    EXPECT_LE(counter.paints, 2);
    EXPECT_EQ(g.verticalScrollBar()->maximum(), std::max(0, 100 - g.viewport()->height() / g.rowHeight()));
    EXPECT_EQ(g.displayText(table().currentDisplayRow(), 0), numberedType(500));
}

TEST_F(DataControlsTest, GridOutOfSightCatchesUpWhenShown)
{
    addNumberedComponents(300);
    ui::DbGrid& g = grid();
    g.hide();
    // The spies are set after the grid is hidden, so they show whether a model out of sight keeps
    // quiet while its dataset changes.
    QSignalSpy removed(g.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(g.model(), &QAbstractItemModel::dataChanged);
    for (int i = 0; i < 3; ++i)
        table().remove();
    table().last();
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    // The catching up has to be done by the time show() returns, as no events are processed before
    // the checks. Three of 300 rows are gone, which leaves 297, with T000003 at the top and row
    // 296 current.
    g.show();
    EXPECT_EQ(g.model()->rowCount(), 297);
    EXPECT_EQ(g.displayText(0, 0), numberedType(3));
    EXPECT_EQ(g.dataModel()->currentRow(), 296);
    EXPECT_EQ(g.currentIndex().row(), 296);
    EXPECT_FALSE(g.rowRect(296).isNull());
}

TEST_F(DataControlsTest, GridKeepsTheCurrentRowInSight)
{
    addNumberedComponents(300);
    ui::DbGrid& g = grid();
    table().last();
    EXPECT_FALSE(g.rowRect(299).isNull());
    // Rows 299 and 150 are too far apart to be in sight together, so the grid has to scroll back
    // up for this one.
    table().moveTo(150);
    EXPECT_FALSE(g.rowRect(150).isNull());
    table().first();
    EXPECT_EQ(g.firstVisibleRow(), 0);
}

TEST_F(DataControlsTest, ClickSelectsRowAndCellThenReportsTheColumn)
{
    for (const char* type : {"A", "B", "C", "D", "E"})
        addComponent(QLatin1String(type), QStringLiteral("1"));
    ui::DbGrid& g = grid();
    QSignalSpy clicked(&g, &ui::DbGrid::cellClicked);
    QString currentWhenReported;
    // The record is read inside the slot: the row must already have moved when the column is
    // reported, since a listener will read the current record.
    QObject::connect(&g, &ui::DbGrid::cellClicked, &g, [&] { currentWhenReported = current("E_TYPE"); });

    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.cellRect(3, 2).center());
    // Grid rows count from 0 and record numbers from 1, so row 3 is record 4, type D.
    EXPECT_EQ(table().recNo(), 4);
    EXPECT_EQ(g.currentColumn(), 2);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 2);
    EXPECT_EQ(currentWhenReported, QStringLiteral("D"));
    EXPECT_EQ(g.selectedField()->fieldName(), QStringLiteral("E_PACKAGE"));

    // the title row and the space below the rows select nothing
    ASSERT_EQ(g.horizontalHeader()->height(), g.titleHeight());
    // The click goes to the header's own viewport, at the height of the titles and over column 1,
    // so a wrong reaction would show as a changed column.
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {},
        QPoint(g.cellRect(0, 1).center().x(), g.titleHeight() / 2));
    // Two pixels above the lower edge is empty space, because five rows do not fill the viewport.
    QTest::mouseClick(
        g.viewport(), Qt::LeftButton, {}, QPoint(g.cellRect(0, 1).center().x(), g.viewport()->height() - 2));
    EXPECT_EQ(table().recNo(), 4);
    EXPECT_EQ(g.currentColumn(), 2);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(DataControlsTest, KeysMoveTheCurrentCellAndAreAllReported)
{
    for (int i = 0; i < 30; ++i)
        addComponent(QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("1"));
    ui::DbGrid& g = grid();
    // A page is the number of whole rows that fit, and the cases for PageDown and PageUp are
    // computed from it.
    const int page = g.viewport()->height() / g.rowHeight();
    ASSERT_GT(page, 2);
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Start and target cell, counted from 0. Tab runs on from the last column to the first of
        // the next row, as in 5,3 to 6,0, and Shift+Tab goes the other way; the arrow keys stop at
        // the edges.
        int fromRow, fromColumn, toRow, toColumn;
    } cases[] = {
        {"Down", Qt::Key_Down, {}, 0, 0, 1, 0},
        {"Up", Qt::Key_Up, {}, 2, 1, 1, 1},
        {"Up at the top", Qt::Key_Up, {}, 0, 0, 0, 0},
        {"Down at the bottom", Qt::Key_Down, {}, 29, 0, 29, 0},
        {"PageDown", Qt::Key_PageDown, {}, 0, 0, page, 0},
        {"PageUp", Qt::Key_PageUp, {}, 20, 0, 20 - page, 0},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 3, 2, 29, 2},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 25, 2, 0, 2},
        {"Right", Qt::Key_Right, {}, 4, 0, 4, 1},
        {"Right at the last column", Qt::Key_Right, {}, 4, 3, 4, 3},
        {"Left", Qt::Key_Left, {}, 4, 2, 4, 1},
        {"End", Qt::Key_End, {}, 4, 0, 4, 3},
        {"Home", Qt::Key_Home, {}, 4, 3, 4, 0},
        {"Tab", Qt::Key_Tab, {}, 5, 1, 5, 2},
        {"Tab at the last column", Qt::Key_Tab, {}, 5, 3, 6, 0},
        {"Shift+Tab at the first column", Qt::Key_Backtab, Qt::ShiftModifier, 5, 0, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting cell is set directly, so a case does not depend on where the last one
        // ended.
        table().moveTo(c.fromRow);
        g.setCurrentColumn(c.fromColumn);
        QSignalSpy released(&g, &ui::DbGrid::keyReleased);
        QTest::keyClick(&g, c.key, c.modifiers);
        EXPECT_EQ(table().currentDisplayRow(), c.toRow);
        EXPECT_EQ(g.currentColumn(), c.toColumn);
        // every key released is reported, a modifier too
        ASSERT_EQ(released.count(), c.modifiers == Qt::NoModifier ? 1 : 2);
        // keyClick lets go of the key before its modifier, so the key is the first signal of the
        // two.
        EXPECT_EQ(released.at(0).at(0).toInt(), int(c.key));
        EXPECT_EQ(table().state(), State::Browse);
        // Down on the last row must not append a new one.
        EXPECT_EQ(table().recordCount(), 30);
    }
}

TEST_F(DataControlsTest, OnlyAKeyPressedInTheGridIsReportedWhenLetGo)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    addComponent(QStringLiteral("B"), QStringLiteral("2"));
    // The later cases type into the grid and need the key itself to open an editor.
    source().setAutoEdit(true);
    ui::DbGrid& g = grid();
    const struct
    {
        const char* name;
        std::function<void()> keys;
        // Keys expected from the signal, in the order they are let go. An empty list means that
        // the release was heard but not passed on.
        QList<int> reported;
    } cases[] = {
        {"pressed and let go in the grid", [&] { QTest::keyClick(&g, Qt::Key_Down); }, {Qt::Key_Down}},
        // a message box closed by the key's press hands the focus back before the key is let go
        {"let go only", [&] { QTest::keyRelease(&g, Qt::Key_Return); }, {}},
        {"let go only, in the cell editor",
            [&] {
                g.setCurrentColumn(1);
                QTest::keyClick(&g, Qt::Key_F2);
                QTest::keyRelease(g.cellEditor(), Qt::Key_Escape);
            },
            {Qt::Key_F2}},
        {"pressed, the focus away and back, let go",
            [&] {
                QTest::keyPress(&g, Qt::Key_Control);
                // Losing the focus makes the grid forget the press, so the release after its
                // return counts as a stranger's.
                memo().setFocus();
                g.setFocus();
                QTest::keyRelease(&g, Qt::Key_Control);
            },
            {}},
        {"typed into the grid, let go in the editor it opened",
            [&] {
                g.setCurrentColumn(3);
                QTest::keyPress(&g, Qt::Key_N);
                ASSERT_NE(g.cellEditor(), nullptr);
                // Press and release reach different widgets, yet they are one keystroke and must
                // be reported once.
                QTest::keyRelease(g.cellEditor(), Qt::Key_N);
            },
            {Qt::Key_N}},
        {"typed into a pick list: its line and the list hear it",
            [&] {
                g.setPickList(2, {QStringLiteral("SOT-23")});
                g.setCurrentColumn(2);
                QTest::keyClick(&g, Qt::Key_F2);
                auto* list = qobject_cast<QComboBox*>(g.cellEditor());
                ASSERT_NE(list, nullptr);
                // The release passes through both the line and the combo box around it; the
                // expected list holds S a single time.
                QTest::keyClick(list->lineEdit(), Qt::Key_S);
            },
            {Qt::Key_F2, Qt::Key_S}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops an edit that the previous case left open, so that each case begins in browse
        // state.
        table().cancel();
        g.setFocus();
        QSignalSpy released(&g, &ui::DbGrid::keyReleased);
        c.keys();
        QList<int> reported;
        for (const auto& signal : released)
            reported << signal.at(0).toInt();
        EXPECT_EQ(reported, c.reported);
    }
}

TEST_F(DataControlsTest, TypingStartsNoEditWhereNoneIsAllowed)
{
    const struct
    {
        const char* name;
        bool autoEdit;
        bool readOnly;
        const char* field;
    } cases[] = {
        {"AutoEdit off", false, false, "E_TYPE"},
        {"read-only grid", true, true, "E_TYPE"},
        {"memo column", true, false, "E_DESCRIPTION"},
    };
    addComponent(QStringLiteral("BC847"), QStringLiteral("1F"), QStringLiteral("SOT-23"), {}, QStringLiteral("NPN"));
    ui::DbGrid& g = grid();
    // Two columns stand in for the fixture's four, so index 0 is the type and index 1 the memo.
    g.setColumns({{QStringLiteral("E_TYPE"), {}, 0, {}}, {QStringLiteral("E_DESCRIPTION"), {}, 0, {}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source().setAutoEdit(c.autoEdit);
        g.setReadOnly(c.readOnly);
        g.setCurrentColumn(QLatin1String(c.field) == QLatin1String("E_TYPE") ? 0 : 1);
        QTest::keyClicks(&g, QStringLiteral("XY"));
        QTest::keyClick(&g, Qt::Key_F2);
        // In the memo case only the column forbids editing, and a new row is not ruled out there,
        // so the Insert key is left out.
        if (!c.autoEdit || c.readOnly)
            QTest::keyClick(&g, Qt::Key_Insert);
        QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, g.cellRect(0, g.currentColumn()).center());
        EXPECT_EQ(table().state(), State::Browse);
        EXPECT_EQ(g.cellEditor(), nullptr);
        EXPECT_EQ(table().recordCount(), 1);
        // Looks in the database as well: a refused edit must not have changed the stored row
        // either.
        EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BC847' AND E_DESCRIPTION = 'NPN'")), 1);
    }
    // Capitals mean that the memo holds text; an empty one reads "(memo)".
    EXPECT_EQ(g.displayText(0, 1), QStringLiteral("(MEMO)"));
}

TEST_F(DataControlsTest, TypingWithAutoEditOnEditsTheCell)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    addComponent(QStringLiteral("B"), QStringLiteral("2"));
    source().setAutoEdit(true);
    ui::DbGrid& g = grid();
    g.setFocus();
    g.setCurrentColumn(3);
    QTest::keyClick(&g, Qt::Key_N);
    EXPECT_EQ(table().state(), State::Edit);
    auto* editor = qobject_cast<QLineEdit*>(g.cellEditor());
    ASSERT_NE(editor, nullptr);
    // The key that opened the editor is not lost but becomes its first character. QTest sends
    // Key_N without Shift as a small n.
    EXPECT_EQ(editor->text(), QStringLiteral("n"));
    EXPECT_EQ(editor->geometry().topLeft(), g.cellRect(0, 3).topLeft());
    QTest::keyClicks(editor, QStringLiteral("pn"));
    // Return moves the text from the editor into the dataset's field and closes the editor; the
    // row stays in edit state.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(current("E_FUNCTION"), QStringLiteral("npn"));
    EXPECT_EQ(g.cellEditor(), nullptr);
    EXPECT_EQ(count(QStringLiteral("E_FUNCTION = 'npn'")), 0); // not posted yet

    QTest::keyClick(&g, Qt::Key_Down); // leaving the row posts it
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'A' AND E_FUNCTION = 'npn'")), 1);
    EXPECT_EQ(current("E_TYPE"), QStringLiteral("B"));
}

TEST_F(DataControlsTest, AfterInsertTheCellsAreEditableAndThePackageOffersItsPickList)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    const QStringList packages {QStringLiteral("SC-70"), QStringLiteral("SOT-23"), QStringLiteral("SOT-89")};
    ui::DbGrid& g = grid();
    g.setPickList(2, packages);
    g.setFocus();
    click(ui::NavigateButton::Insert);

    // Insert opens the editor of the current cell by itself, with the focus in it, so typing can
    // begin without a click. Auto edit is still off here, as the button starts the edit
    // explicitly.
    auto* typeEditor = qobject_cast<QLineEdit*>(g.cellEditor());
    ASSERT_NE(typeEditor, nullptr);
    const auto* limit = qobject_cast<const ui::CharacterLimit*>(typeEditor->validator());
    ASSERT_NE(limit, nullptr);
    // The limit comes from the size of the E_TYPE column.
    EXPECT_EQ(limit->maximum(), 20);
    EXPECT_TRUE(typeEditor->hasFocus());
    QTest::keyClicks(typeEditor, QStringLiteral("BC847"));
    // Tab stores the text in the field, goes to the next column and opens the editor there, so a
    // whole row can be typed without leaving the keyboard.
    QTest::keyClick(typeEditor, Qt::Key_Tab);
    EXPECT_EQ(g.currentColumn(), 1);
    EXPECT_EQ(current("E_TYPE"), QStringLiteral("BC847"));

    auto* markingEditor = qobject_cast<QLineEdit*>(g.cellEditor());
    ASSERT_NE(markingEditor, nullptr);
    QTest::keyClicks(markingEditor, QStringLiteral("1F"));
    QTest::keyClick(markingEditor, Qt::Key_Tab);

    auto* packageEditor = qobject_cast<QComboBox*>(g.cellEditor());
    ASSERT_NE(packageEditor, nullptr);
    QStringList offered;
    for (int i = 0; i < packageEditor->count(); ++i)
        offered << packageEditor->itemText(i);
    EXPECT_EQ(offered, packages);
    packageEditor->showPopup();
    QAbstractItemView* list = packageEditor->view();
    ASSERT_TRUE(list->isVisible());
    // Item 1 of the list is SOT-23. Picking it only fills the editor; the Return below puts it
    // into the field.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(packageEditor->currentText(), QStringLiteral("SOT-23"));
    QTest::keyClick(packageEditor, Qt::Key_Return);
    EXPECT_EQ(current("E_PACKAGE"), QStringLiteral("SOT-23"));

    click(ui::NavigateButton::Post);
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BC847' AND E_MARKING = '1F' AND E_PACKAGE = 'SOT-23'")), 1);
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
}

TEST_F(DataControlsTest, ThePickListDropsDownAsWideAsItsLongestName)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    const struct
    {
        const char* name;
        QStringList names;
    } cases[] = {
        {"a short list", {QStringLiteral("SOT-23"), QStringLiteral("MiniMELF"), QStringLiteral("PowerDI-5W")}},
        {"a list that scrolls",
            {QStringLiteral("0402"), QStringLiteral("0603"), QStringLiteral("MELF"), QStringLiteral("MiniMELF"),
                QStringLiteral("SC-70"), QStringLiteral("SC-70-5"), QStringLiteral("SMA"), QStringLiteral("SO-8"),
                QStringLiteral("SOD-123"), QStringLiteral("SOT-143"), QStringLiteral("SOT-223"),
                QStringLiteral("SOT-23-6"), QStringLiteral("TO-252")}},
    };
    ui::DbGrid& g = grid();
    g.setFocus();
    click(ui::NavigateButton::Insert);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g.setPickList(2, c.names);
        g.setCurrentColumn(2);
        auto* editor = qobject_cast<QComboBox*>(g.cellEditor());
        ASSERT_NE(editor, nullptr);
        // Confirms that the editor is narrower than its column of 72, so a list merely as wide as
        // the editor would fail below.
        EXPECT_LT(editor->width(), 72); // the column itself is narrower than the names
        editor->showPopup();
        QAbstractItemView* list = editor->view();
        ASSERT_TRUE(list->isVisible());
        const QFontMetrics metrics(list->font());
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            const QModelIndex item = list->model()->index(i, 0);
            // The viewport is measured rather than the list, because a scroll bar takes its width
            // from the list and could cover the end of a name.
            EXPECT_GE(list->viewport()->width(), list->sizeHintForIndex(item).width())
                << item.data().toString().toStdString();
            EXPECT_GT(list->viewport()->width(), metrics.horizontalAdvance(item.data().toString()));
        }
        editor->hidePopup();
        // Leaving the column lets the next pass enter it again and get an editor with the new
        // names.
        g.setCurrentColumn(0);
    }
}

TEST_F(DataControlsTest, AValueTooLongForTheColumnIsRefused)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    ui::DbGrid& g = grid();
    g.setPickList(2, {QStringLiteral("SOT-23"), QStringLiteral("SUPERLONGPACKAGE")});
    g.setFocus();
    click(ui::NavigateButton::Insert);

    // Typing stops at the column's size.
    g.setCurrentColumn(1);
    auto* markingEditor = qobject_cast<QLineEdit*>(g.cellEditor());
    ASSERT_NE(markingEditor, nullptr);
    // Eleven keys are sent and the last is ignored, so ten characters remain and no message
    // appears.
    QTest::keyClicks(markingEditor, QStringLiteral("12345678901"));
    EXPECT_EQ(markingEditor->text(), QStringLiteral("1234567890"));
    QTest::keyClick(markingEditor, Qt::Key_Return);
    EXPECT_EQ(current("E_MARKING"), QStringLiteral("1234567890"));

    // A pick-list entry is not cut short: the field refuses it and the cell stays open.
    g.setCurrentColumn(2);
    auto* packageEditor = qobject_cast<QComboBox*>(g.cellEditor());
    ASSERT_NE(packageEditor, nullptr);
    // Typing into a pick list is limited in the same way: of 14 characters the first 10 stay.
    QTest::keyClicks(packageEditor, QStringLiteral("SOT-23-TOOLONG"));
    EXPECT_EQ(packageEditor->currentText(), QStringLiteral("SOT-23-TOO"));
    packageEditor->showPopup();
    QAbstractItemView* list = packageEditor->view();
    // Choosing from the list bypasses the limit on typing, so all 16 characters arrive in the
    // editor and the check falls to the field when the value is stored.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    ASSERT_EQ(packageEditor->currentText(), QStringLiteral("SUPERLONGPACKAGE"));
    QTest::keyClick(packageEditor, Qt::Key_Return);
    ASSERT_EQ(m_dialogs.messagesShown.size(), 1u);
    EXPECT_TRUE(m_dialogs.messagesShown.front().contains(QStringLiteral("最多只能存 10 个字符")))
        << m_dialogs.messagesShown.front().toStdString();
    // The same editor has to remain, with the refused text in it, so the user can correct it.
    EXPECT_EQ(g.cellEditor(), packageEditor);
    EXPECT_TRUE(table().fieldByName(QStringLiteral("E_PACKAGE")).isNull());

    // Nor can the row be left with it, by key or by mouse; each attempt is told once.
    QTest::keyClick(packageEditor, Qt::Key_Up);
    EXPECT_EQ(m_dialogs.messagesShown.size(), 2u);
    EXPECT_EQ(table().state(), State::Insert);
    // The new row was put in ahead of A, so A is now row 1. The click tries to leave for it and
    // has to fail as the Up key did.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.cellRect(1, 0).center());
    EXPECT_EQ(m_dialogs.messagesShown.size(), 3u);
    EXPECT_EQ(table().state(), State::Insert);
    // Counts the whole table: A alone, since the new row was never posted.
    EXPECT_EQ(count(QStringLiteral("1")), 1);
}

namespace {

// Characters outside the Basic Multilingual Plane, typed one key each as an input method sends
// them: two UTF-16 units a character.
QString astral(int n)
{
    QString text;
    for (int i = 0; i < n; ++i) {
        // Walks through 40 neighbouring characters and starts over: i = 45 gives U+1F605. The
        // string holds 2n UTF-16 units, so astral(20) has a size() of 40.
        const char32_t c = U'\U0001F600' + char32_t(i % 40);
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

void typeCharacters(QWidget* editor, const QString& text)
{
    // Splitting by code point keeps a surrogate pair together. Going through the QString by QChar
    // would send half a character with each key.
    const QList<uint> characters = text.toUcs4();
    for (const uint c : characters) {
        const char32_t one = c;
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString::fromUcs4(&one, 1), Qt::NoModifier);
    }
}

} // namespace

// The cell editors count characters as the tables do: a column of 10 takes 10 characters however
// many UTF-16 units they need, and refuses the eleventh; what is typed is posted whole.
TEST_F(DataControlsTest, CellEditorsCountCharactersAsTheTablesDo)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    ui::DbGrid& g = grid();
    g.setPickList(2, {QStringLiteral("SOT-23"), QStringLiteral("SUPERLONGPACKAGE")});
    g.setFocus();
    click(ui::NavigateButton::Insert);
    const struct
    {
        const char* what;
        int column;
        QString typed;
        QString kept;
    } cases[] = {
        {"type: 21 astral characters", 0, astral(21), astral(20)},
        {"marking: 11 astral characters", 1, astral(11), astral(10)},
        {"package, a pick list: 11 astral characters", 2, astral(11), astral(10)},
        {"function: 51 astral characters", 3, astral(51), astral(50)},
        {"marking: ASCII then astral", 1, QStringLiteral("1F") + astral(9), QStringLiteral("1F") + astral(8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g.setCurrentColumn(c.column);
        QWidget* editor = g.cellEditor();
        ASSERT_NE(editor, nullptr);
        // Reaches the line edit of either editor kind, since the package column has a combo box
        // and the others a plain line.
        QLineEdit* line = ui::DbGridDelegate::lineOf(editor);
        ASSERT_NE(line, nullptr);
        // The marking is typed twice in this table, and the second time its editor opens with the
        // value of the first.
        line->clear();
        typeCharacters(line, c.typed);
        EXPECT_EQ(line->text(), c.kept);
        QTest::keyClick(line, Qt::Key_Return);
        // The grid's four columns are the table's first four fields in the same order, so the
        // column number also serves as the field number.
        EXPECT_EQ(table().fields(c.column).asString(), c.kept);
    }
    click(ui::NavigateButton::Post);
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
    // The marking is that of the last case, "1F" and eight more characters. The function is
    // checked by length(), which must come to 50 characters although they take 100 UTF-16 units.
    EXPECT_EQ(
        count(QStringLiteral("E_TYPE = '%1' AND E_MARKING = '%2' AND E_PACKAGE = '%3' AND length(E_FUNCTION) = 50")
                  .arg(astral(20), QStringLiteral("1F") + astral(8), astral(10))),
        1);

    // A pick-list entry longer than the column shows whole, and may be shortened.
    click(ui::NavigateButton::Edit);
    g.setCurrentColumn(2);
    auto* packageEditor = qobject_cast<QComboBox*>(g.cellEditor());
    ASSERT_NE(packageEditor, nullptr);
    // Setting the text from code is not held to the limit, which leaves 16 characters in a column
    // of 10.
    packageEditor->setEditText(QStringLiteral("SUPERLONGPACKAGE"));
    QTest::keyClick(packageEditor->lineEdit(), Qt::Key_End);
    // From 16 to 15 is still too long but shorter than before, so it is let through; otherwise
    // such a text could never be corrected. Typing the E again would lengthen it and is refused.
    QTest::keyClick(packageEditor->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(packageEditor->currentText(), QStringLiteral("SUPERLONGPACKAG"));
    QTest::keyClicks(packageEditor->lineEdit(), QStringLiteral("E"));
    EXPECT_EQ(packageEditor->currentText(), QStringLiteral("SUPERLONGPACKAG"));
}

TEST_F(DataControlsTest, AltWithAnArrowOnlyDropsDownAPickList)
{
    for (const char* type : {"A", "B", "C"})
        addComponent(QLatin1String(type), QStringLiteral("1"));
    ui::DbGrid& g = grid();
    g.setPickList(2, {QStringLiteral("SOT-23"), QStringLiteral("SOT-89")});
    const struct
    {
        const char* name;
        bool editing;
        int column;
        Qt::Key key;
        bool listShown;
    } cases[] = {
        {"Alt+Down in a cell being typed into", true, 0, Qt::Key_Down, false},
        {"Alt+Up in a cell being typed into", true, 3, Qt::Key_Up, false},
        {"Alt+Down in a cell not edited", false, 0, Qt::Key_Down, false},
        {"Alt+Up in a cell not edited", false, 2, Qt::Key_Up, false},
        {"Alt+Down in the package cell", true, 2, Qt::Key_Down, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Row 1, type B, has a neighbour on both sides, so a wrong move up or down would show.
        table().moveTo(1);
        g.setFocus();
        g.setCurrentColumn(c.column);
        if (c.editing) {
            click(ui::NavigateButton::Edit);
            ASSERT_NE(g.cellEditor(), nullptr);
            // The keys go to whatever has the focus, as they would for a user: the editor while
            // editing, the grid otherwise.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("X"));
        }
        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
        // Without Alt the same arrow would leave the row and post the edit.
        EXPECT_EQ(table().currentDisplayRow(), 1);
        EXPECT_EQ(table().state(), c.editing ? State::Edit : State::Browse);
        EXPECT_EQ(g.cellEditor() != nullptr, c.editing);
        if (auto* list = qobject_cast<QComboBox*>(g.cellEditor())) {
            EXPECT_EQ(list->view()->isVisible(), c.listShown);
            // An open list would take the keys of whatever comes next, so it is closed before the
            // case ends.
            list->hidePopup();
        }
        if (c.editing) {
            // The X is still in the editor: the key neither stored the text nor threw it away.
            EXPECT_EQ(ui::DbGridDelegate::editorText(g.cellEditor()), QStringLiteral("X"));
        }
        table().cancel();
        // Proves that no case posted its X on the way, as the cancel above would not undo that.
        EXPECT_EQ(
            count(QStringLiteral("E_TYPE = 'B' AND E_MARKING = '1' AND E_PACKAGE IS NULL AND E_FUNCTION IS NULL")), 1);
    }
}

TEST_F(DataControlsTest, ColumnsOutOfSightScrollIntoView)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("SOT-23"), QStringLiteral("NPN"));
    ui::DbGrid& g = grid();
    // The three columns of fixed width alone come to 72 + 72 + 384 = 528, so at 300 the last one
    // cannot be in sight without scrolling.
    g.resize(300, 214);
    QCoreApplication::processEvents();
    QTest::keyClick(&g, Qt::Key_End);
    EXPECT_EQ(g.currentColumn(), 3);
    EXPECT_GT(g.horizontalScrollBar()->value(), 0);
    const QRect last = g.cellRect(0, 3);
    EXPECT_GE(last.left(), 0);
    EXPECT_LE(last.left(), g.viewport()->width());
    // The click is aimed five pixels into the scrolled cell and checks that mouse positions are
    // translated with the scroll offset.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(last.left() + 5, last.center().y()));
    EXPECT_EQ(g.currentColumn(), 3);
    QTest::keyClick(&g, Qt::Key_Home);
    EXPECT_EQ(g.horizontalScrollBar()->value(), 0);
    // just after the indicator
    EXPECT_EQ(g.viewport()->mapTo(&g, g.cellRect(0, 0).topLeft()).x(), g.verticalHeader()->geometry().right() + 1);
    EXPECT_GT(g.verticalHeader()->width(), 0);
}

TEST_F(DataControlsTest, EscapeCancelsTheCellEdit)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    addComponent(QStringLiteral("B"), QStringLiteral("2"));
    ui::DbGrid& g = grid();
    g.setFocus();
    table().next();
    // The new row goes in at row 1, between A and B.
    click(ui::NavigateButton::Insert);
    QWidget* editor = g.cellEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("XYZ"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(g.cellEditor(), nullptr);
    // Escape closes the cell without storing its text, but the new row stays. It counts as
    // unmodified, and this is what lets the next key drop it.
    EXPECT_EQ(table().state(), State::Insert);
    EXPECT_FALSE(table().modified());
    EXPECT_TRUE(table().fieldByName(QStringLiteral("E_TYPE")).isNull());

    QTest::keyClick(&g, Qt::Key_Up); // an unchanged new row is dropped
    EXPECT_EQ(table().state(), State::Browse);
    EXPECT_EQ(table().recordCount(), 2);
    EXPECT_EQ(current("E_TYPE"), QStringLiteral("A"));
    EXPECT_EQ(count(QStringLiteral("1")), 2);
}

TEST_F(DataControlsTest, BlobMemoAndDateCellsShowTheirClassicText)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"), {}, {}, QStringLiteral("long text"));
    addComponent(QStringLiteral("B"), QStringLiteral("2"), {}, {}, QString());
    // The date is written by SQL before the table is first opened further down.
    connection().execute("UPDATE Component SET E_UPDATE = '2007-10-17T08:30:00' WHERE E_TYPE = 'A'");
    {
        db::Statement insert
            = connection().prepare(QStringLiteral("INSERT INTO Package (PACKAGE, IMAGE) VALUES (?, ?)"));
        insert.bind(1, QStringLiteral("SOT-23"));
        // The length is given because the data holds a zero byte, at which a plain C string would
        // end.
        insert.bind(2, QByteArray("BM\x10\x00", 4));
        insert.run();
        insert.bind(1, QStringLiteral("SOT-89"));
        // Empty but not null. Column 2 of the pictures is never filled and covers the null case.
        insert.bind(2, QByteArray(""));
        insert.run();
    }
    m_packages = std::make_unique<dataset::TableDataset>(
        connection(), db::packageTable(), QStringLiteral("PACKAGE"), QStringList {QStringLiteral("PACKAGE")});
    m_packages->open();
    // Declared ahead of the pictures grid and therefore destroyed after it, so the grid never
    // outlives the source it is bound to.
    dataset::DataSource packages;
    packages.setDataSet(m_packages.get());

    ui::DbGrid components;
    korvane::testing::ModelChecker componentsChecker(components.model());
    components.setDataSource(&source()); // no columns of its own: every field
    ui::DbGrid pictures;
    korvane::testing::ModelChecker picturesChecker(pictures.model());
    pictures.setDataSource(&packages);

    const struct
    {
        ui::DbGrid* grid;
        int row;
        int column;
        const char* text;
    } cases[] = {
        {&components, 0, 4, "(MEMO)"},
        {&components, 1, 4, "(memo)"},
        {&components, 0, 5, "2007-10-17 08:30:00"},
        {&components, 1, 5, ""},
        {&pictures, 0, 1, "(BLOB)"},
        {&pictures, 1, 1, "(blob)"}, // empty
        {&pictures, 0, 2, "(blob)"}, // null
        {&pictures, 1, 0, "SOT-89"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.grid->displayText(c.row, c.column), QLatin1String(c.text)) << c.row << "," << c.column;
    EXPECT_EQ(components.columnCount(), 6);
    EXPECT_EQ(components.column(4).fieldName, QStringLiteral("E_DESCRIPTION"));
}

TEST_F(DataControlsTest, GridAndMemoFollowTheDataSourceToAnotherDataset)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"), {}, {}, QStringLiteral("first"));
    addComponent(QStringLiteral("B"), QStringLiteral("2"), {}, {}, QStringLiteral("second"));
    addComponent(QStringLiteral("C"), QStringLiteral("2"), {}, {}, QStringLiteral("third"));
    ui::DbGrid& g = grid();
    g.setFocus();
    click(ui::NavigateButton::Edit);
    ASSERT_NE(g.cellEditor(), nullptr);

    dataset::QueryDataset query(connection(), db::componentTable());
    query.setSearch(search::Search(QStringLiteral("E_MARKING"), QStringLiteral("2")));
    query.open();
    // The local query has to be taken off the source again before it goes out of scope, which the
    // return to the table at the end does.
    source().setDataSet(&query); // the table is left editing; the query is not

    // The editor belonged to the table's edit and cannot stay open over a dataset that only
    // browses.
    EXPECT_EQ(g.cellEditor(), nullptr);
    EXPECT_EQ(g.displayText(0, 0), QStringLiteral("B"));
    EXPECT_EQ(g.displayText(1, 0), QStringLiteral("C"));
    // The query has two rows, B and C. Asking for a third gives an empty text and must not show A,
    // B, C from before.
    EXPECT_EQ(g.displayText(2, 0), QString());
    EXPECT_EQ(g.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(memo().toPlainText(), QStringLiteral("second"));
    // The query stands on the first of its two rows, so there is a next one to go to.
    EXPECT_TRUE(navigator().button(ui::NavigateButton::Next)->isEnabled());

    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.cellRect(1, 0).center());
    EXPECT_EQ(query.fieldByName(QStringLiteral("E_TYPE")).asString(), QStringLiteral("C"));
    EXPECT_EQ(memo().toPlainText(), QStringLiteral("third"));

    source().setDataSet(&table());
    EXPECT_EQ(g.displayText(2, 0), QStringLiteral("C"));
    // The table kept its own place on A all along; the click on C moved only the query.
    EXPECT_EQ(memo().toPlainText(), QStringLiteral("first"));
    EXPECT_NE(g.cellEditor(), nullptr); // back on the table, which is still editing
}
