/*
 * Drives the main window with synthetic key presses and checks which control has the focus after
 * them. The fixture waits until the window is active, because QApplication::focusWidget() is null
 * while no window of the program is active. Each test stores its rows first, opens the window on
 * them, and then sends most keys to whatever has the focus at that moment, so one step that goes
 * astray also shifts the steps after it.
 */
#include "WindowFixture.h"
#include "ui/DbGrid.h"
#include "ui/DbMemo.h"
#include "ui/DbNavigator.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTabWidget>

namespace korvane::testing {

namespace {

struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const Key tab {Qt::Key_Tab, Qt::NoModifier};
// Qt reports Shift+Tab as Key_Backtab with the Shift modifier still set, so Key_Tab with Shift
// would not be the event a real keyboard produces.
const Key shiftTab {Qt::Key_Backtab, Qt::ShiftModifier};
const Key ctrlTab {Qt::Key_Tab, Qt::ControlModifier};
const Key ctrlShiftTab {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier};

QString nameOf(const QWidget* widget)
{
    // A lost focus then fails the comparison with a readable name, where calling objectName() on
    // null would crash the test.
    return widget ? widget->objectName() : QStringLiteral("(none)");
}

} // namespace

class KeyboardWaysTest : public WindowTest
{
protected:
    app::TMainForm& openActiveWindow()
    {
        auto& window = openWindow();
        window.activateWindow();
        // EXPECT, not ASSERT: a fatal check returns without a value and so cannot stand in a
        // function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }
};

// Tab and Shift+Tab move between a grid's cells; Ctrl+Tab and Ctrl+Shift+Tab leave it for the next and
// the previous control, so that every control of either page is reached from the keyboard.
TEST_F(KeyboardWaysTest, CtrlTabLeavesEitherGridSoThatEveryControlIsReached)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    addComponent(QStringLiteral("BAV99"), QStringLiteral("A7"), QStringLiteral("SOT-23"));
    addPackage(QStringLiteral("SOT-23"));
    addPackage(QStringLiteral("SOT-323"));
    auto& window = openActiveWindow();
    struct Walk
    {
        const char* name;
        QWidget* page;
        QWidget* start;
        QList<Key> keys;
        // Runs parallel to keys: entry i is the control expected after key i. The loop counts over
        // keys alone, so a shorter list here would be read past its end.
        QList<QWidget*> focusAfterEach;
    };
    // In the first walk the third Tab enters DBGrid1 and the fourth only moves to the next cell,
    // so the grid is expected twice; Ctrl+Tab then goes on to the description.
    const Walk walks[] = {
        {"lookup page, forward from the search box", ui().TabSheetCode, ui().EditTypeSearch,
            {tab, tab, tab, tab, ctrlTab, tab, tab},
            {ui().ButtonSearch, ui().ButtonBrowse, ui().DBGrid1, ui().DBGrid1, ui().DBMemoDescription,
                ui().DBNavigator1, ui().RadioButton1}},
        {"lookup page, back from the description", ui().TabSheetCode, ui().DBMemoDescription,
            {shiftTab, shiftTab, ctrlShiftTab, shiftTab},
            {ui().DBGrid1, ui().DBGrid1, ui().ButtonBrowse, ui().ButtonSearch}},
        {"package page, forward from its navigator", ui().TabSheet2, ui().DBNavigator2,
            {tab, tab, ctrlTab, tab, tab, tab, tab},
            {ui().DBGrid2, ui().DBGrid2, ui().Button1, ui().Button2, ui().Button3, ui().Button4, ui().Button5}},
        {"package page, back from its first button", ui().TabSheet2, ui().Button1, {shiftTab, ctrlShiftTab},
            {ui().DBGrid2, ui().DBNavigator2}},
    };
    QTabWidget& pages = *ui().PageControl1;
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        // The shortcut is pressed once, for the third walk; the fourth finds the page open.
        // Nothing turns back to the lookup page, so its walks have to stand before those of the
        // package page.
        if (walk.page == ui().TabSheet2 && pages.currentWidget() != ui().TabSheet2)
            QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(pages.currentWidget(), walk.page);
        walk.start->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), walk.start);
        for (qsizetype i = 0; i < walk.keys.size(); ++i) {
            // Sent to the control that has the focus now, not to the start, so each key continues
            // from where the last one led.
            QTest::keyClick(QApplication::focusWidget(), walk.keys[i].key, walk.keys[i].modifiers);
            EXPECT_EQ(nameOf(QApplication::focusWidget()), nameOf(walk.focusAfterEach[i])) << "after key " << i + 1;
            // A QTabWidget turns its page on Ctrl+Tab when the key reaches it, so this shows that
            // the grid took the key for itself.
            EXPECT_EQ(pages.currentWidget(), walk.page) << "after key " << i + 1;
        }
    }
}

// The keyboard presses the package page's buttons once it has reached them.
TEST_F(KeyboardWaysTest, SpacePressesAPackageButtonReachedByTab)
{
    addPackage(QStringLiteral("SOT-23"));
    auto& window = openActiveWindow();
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), ui().DBNavigator2);
    QSignalSpy loads(ui().Button1, &QPushButton::clicked);
    // From the navigator, Tab enters the grid, Ctrl+Tab leaves it for Button1, and Space presses
    // that button.
    for (const Key& key : {tab, ctrlTab, Key {Qt::Key_Space, Qt::NoModifier}})
        QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers);
    EXPECT_EQ(loads.size(), 1);
    EXPECT_EQ(m_dialogs.fileNames.size(), 0u); // the load asked for a file (the script had none: cancelled)
}

// A value typed into a cell is the row's when Ctrl+Tab takes the focus out of the grid.
TEST_F(KeyboardWaysTest, CtrlTabOutOfACellBeingEditedKeepsWhatWasTyped)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    auto& window = openActiveWindow();
    ui::DbGrid& grid = *ui().DBGrid1;
    QTest::mouseClick(ui().DBNavigator1->button(ui::NavigateButton::Edit), Qt::LeftButton);
    ASSERT_TRUE(grid.isEditorOpen());
    // End drops the selection and puts the cursor behind the text, so that the typed "-2" is added
    // to BC847B and does not replace it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("-2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), ui().DBMemoDescription);
    // Read before Post is clicked: leaving the cell has already handed the text to the field, and
    // the post then only has to write the row.
    EXPECT_EQ(grid.fieldAt(0)->asString(), QStringLiteral("BC847B-2"));
    QTest::mouseClick(ui().DBNavigator1->button(ui::NavigateButton::Post), Qt::LeftButton);
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BC847B-2'")), 1);
    EXPECT_EQ(window.objects().ADOTable1->state(), dataset::Dataset::State::Browse);
}

} // namespace korvane::testing
