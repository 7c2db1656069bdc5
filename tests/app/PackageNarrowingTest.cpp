#include "app/pages/PackageNarrowing.h"

#include "WindowFixture.h"
#include "app/LiveView.h"
#include "support/ComponentsWithPackages.h"
#include "support/OtherProgram.h"
#include "ui/DbGrid.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <optional>

using namespace korvane;
using korvane::testing::WindowTest;

namespace {

// The popup menu once it shows.
QMenu* shownMenu()
{
    QMenu* menu = nullptr;
    [&] { QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr); }();
    return menu;
}

// The popup a context menu event opens on the widget, as a right click at the point opens it.
QMenu* openMenu(QWidget& widget, QPoint at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
    return shownMenu();
}

QAction* entry(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

QString narrowTo(const char* package)
{
    return QStringLiteral("只看此封装 ") + QString::fromUtf8(package);
}

} // namespace

// The narrowing to a package in the window, on SQLite and on PostgreSQL, through the grid's and
// the search box's real context menus; the listed rows and the counters are those of the engine's
// own statement, the search's LIKE AND the package's.
class PackageNarrowingTest : public korvane::testing::OnEachEngine<WindowTest>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QSettings().remove(QStringLiteral("EditTypeSearch"));
        korvane::testing::addComponentsWithPackages(database(),
            {{"A1", "1A", "SOT-23"}, {"A2", "1B", "sot-23"}, {"A3", "1C", "SOT-23-5"}, {"A4", "21", "SOT_23"},
                {"A5", "1X", "SO%"}, {"A6", "IA", "SOT-23"}, {"B1", "1A", "O'PAK"}, {"B2", "A1", ""},
                {"B3", "1D", std::nullopt}, {"B4", "31", "SOD-123"}, {"C1", "5", "SOT-23"}});
    }

    void searchCode(const QString& text)
    {
        ui().RadioButton2->setChecked(true);
        ui().EditTypeSearch->setFocus();
        ui().EditTypeSearch->setText(text);
        QTest::keyClick(ui().EditTypeSearch, Qt::Key_Return);
    }

    // The grid's rows, their types in the order shown.
    QStringList shownTypes()
    {
        dataset::Dataset& shown = *m_window->objects().DataSource1->dataSet();
        QStringList types;
        for (int row = 0; row < shown.displayRowCount(); ++row)
            types << shown.displayValue(row, 0).toString();
        return types;
    }

    int rowOf(const char* type)
    {
        const QStringList types = shownTypes();
        return int(types.indexOf(QLatin1String(type)));
    }

    // The grid's context menu on the package cell of the row of that type.
    QMenu* openGridMenu(const char* type)
    {
        ui::DbGrid& grid = *ui().DBGrid1;
        const QRect cell = grid.cellRect(rowOf(type), 2);
        EXPECT_FALSE(cell.isEmpty()) << type;
        return openMenu(*grid.viewport(), cell.center());
    }

    QMenu* openSearchMenu() { return openMenu(*ui().EditTypeSearch, ui().EditTypeSearch->rect().center()); }

    // The grid's menu on the row of that type, and its entry narrowing to the package chosen.
    void narrowOnRow(const char* type, const char* package)
    {
        QMenu* menu = openGridMenu(type);
        ASSERT_TRUE(menu);
        choose(*menu, entry(*menu, narrowTo(package)));
    }

    void choose(QMenu& menu, QAction* action)
    {
        ASSERT_TRUE(action);
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
        [] { QTRY_VERIFY(!QApplication::activePopupWidget()); }();
        EXPECT_FALSE(QApplication::activePopupWidget());
    }

    // The engine's own rows, on a connection of its own: the marking's LIKE and the package's, as
    // the engine's dialect matches them, in the table's order.
    QStringList engineTypes(const QString& column, const QString& text, const QString& package)
    {
        const db::Dialect& sql = database().sql();
        db::Statement query = database().prepare(
            QStringLiteral("SELECT E_TYPE FROM Component WHERE %1 AND %2 ORDER BY %3")
                .arg(sql.like(column), sql.like(QStringLiteral("E_PACKAGE")), sql.keyOrder({"E_TYPE", "E_MARKING"})));
        query.bindText(1, QLatin1Char('%') + text + QLatin1Char('%'));
        query.bindText(2, package);
        QStringList types;
        while (query.step())
            types << query.text(0);
        return types;
    }

    void expectNarrowedTo(const QString& package, const QString& column, const QString& text)
    {
        const QStringList engine = engineTypes(column, text, package);
        EXPECT_EQ(shownTypes(), engine);
        EXPECT_EQ(panel(0), QStringLiteral("记录总数：%1条").arg(engine.size()));
        EXPECT_EQ(panel(1), QStringLiteral("当前记录：第%1条").arg(engine.isEmpty() ? -1 : 1));
        EXPECT_TRUE(ui().LabelPackageNarrowing->isVisible());
        EXPECT_EQ(ui().LabelPackageNarrowing->text(), QStringLiteral("只看封装 ") + package);
        QString literal = package;
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        EXPECT_EQ(m_window->objects().ADOQuery1->sql(),
            QStringLiteral("Select * From component where %1 Like'%%2%' And E_PACKAGE Like'%3'")
                .arg(column, text, literal));
    }
};
KORVANE_ON_EACH_ENGINE(PackageNarrowingTest);

// The grid's context menu on a row offers its package; choosing it lists only the rows whose
// package that name matches as the search matches its text (letter case aside, % and _ as
// wildcards, a quote as itself), and the counters count them; a row without a package offers
// nothing to choose. The current row stays where it was until the entry is chosen.
TEST_P(PackageNarrowingTest, TheGridsMenuNarrowsTheRowsToTheRowsPackage)
{
    openWindow();
    struct Case
    {
        const char* code;
        const char* row;
        const char* package; // nullptr: the row has none to narrow to
    };
    const Case cases[] = {
        {"1", "A1", "SOT-23"},
        {"1", "A2", "sot-23"},
        {"", "A4", "SOT_23"},
        {"", "A5", "SO%"},
        {"1", "B1", "O'PAK"},
        {"A", "B2", nullptr},
        {"1", "B3", nullptr},
        {"1", "A3", "SOT-23-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.row);
        ui().ButtonBrowse->click();
        searchCode(QString::fromLatin1(c.code));
        const QStringList plain = shownTypes();
        ASSERT_GE(rowOf(c.row), 0);
        EXPECT_FALSE(ui().LabelPackageNarrowing->isVisible());
        QMenu* menu = openGridMenu(c.row);
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 1);
        QAction* only = menu->actions().front();
        EXPECT_EQ(m_window->objects().DataSource1->dataSet()->recNo(), 1); // the right click moved nothing
        if (!c.package) {
            EXPECT_EQ(only->text(), QStringLiteral("只看此封装"));
            EXPECT_FALSE(only->isEnabled());
            menu->close();
            EXPECT_EQ(shownTypes(), plain);
            continue;
        }
        EXPECT_EQ(only->text(), narrowTo(c.package));
        EXPECT_TRUE(only->isEnabled());
        EXPECT_FALSE(only->isChecked());
        choose(*menu, only);
        expectNarrowedTo(QString::fromUtf8(c.package), QStringLiteral("E_MARKING"), QString::fromLatin1(c.code));
    }
    // The cases narrow to something, and to less than the plain search lists.
    ui().ButtonBrowse->click();
    searchCode(QStringLiteral("1"));
    ASSERT_NO_FATAL_FAILURE(narrowOnRow("A1", "SOT-23"));
    EXPECT_EQ(shownTypes(), (QStringList {"A1", "A2"}));
}

// The narrowing stays on for every later search, the misread ones too, and shows beside the search
// box; the search box's menu names it last, checked, and unchecking it lists the search's rows of
// every package again, as does unchecking the grid's entry.
TEST_P(PackageNarrowingTest, LaterSearchesKeepItUntilAMenuTakesItOff)
{
    openWindow();
    searchCode(QStringLiteral("1"));
    ASSERT_NO_FATAL_FAILURE(narrowOnRow("A1", "SOT-23"));
    expectNarrowedTo(QStringLiteral("SOT-23"), QStringLiteral("E_MARKING"), QStringLiteral("1"));

    searchCode(QStringLiteral("A"));
    expectNarrowedTo(QStringLiteral("SOT-23"), QStringLiteral("E_MARKING"), QStringLiteral("A"));
    ui().RadioButton1->setChecked(true);
    QTest::keyClick(ui().EditTypeSearch, Qt::Key_Return);
    expectNarrowedTo(QStringLiteral("SOT-23"), QStringLiteral("E_TYPE"), QStringLiteral("A"));
    // Ctrl+Enter: 1A with its look-alikes (IA), of the package alone.
    searchCode(QStringLiteral("1A"));
    QTest::keyClick(ui().EditTypeSearch, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(shownTypes(), (QStringList {"A1", "A6"}));
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：2条"));

    QMenu* menu = openSearchMenu();
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 6);
    EXPECT_EQ(actions[actions.size() - 3], ui().ActionRotatedReading);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    QAction* narrowing = actions.back();
    EXPECT_EQ(narrowing->text(), QStringLiteral("只看封装 SOT-23"));
    EXPECT_TRUE(narrowing->isCheckable() && narrowing->isChecked());
    choose(*menu, narrowing);
    EXPECT_EQ(shownTypes(), (QStringList {"A1", "B1", "A6"})); // exact, then similar
    EXPECT_FALSE(ui().LabelPackageNarrowing->isVisible());
    EXPECT_EQ(
        m_window->objects().ADOQuery1->sql(), QStringLiteral("Select * From component where E_MARKING Like'%1A%'"));
    menu = openSearchMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().back(), ui().ActionRotatedReading);
    menu->close();

    // Chosen again from the grid, where it then shows checked; unchecked there, it goes.
    QTest::keyClick(ui().EditTypeSearch, Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(narrowOnRow("B1", "O'PAK"));
    expectNarrowedTo(QStringLiteral("O'PAK"), QStringLiteral("E_MARKING"), QStringLiteral("1A"));
    menu = openGridMenu("B1");
    ASSERT_TRUE(menu);
    QAction* chosen = entry(*menu, narrowTo("O'PAK"));
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->isChecked());
    choose(*menu, chosen);
    EXPECT_EQ(shownTypes(), (QStringList {"A1", "B1"}));
    EXPECT_FALSE(ui().LabelPackageNarrowing->isVisible());
}

// The keyboard opens the grid's menu on the current row, with the menu key or Shift+F10, and
// chooses its entry as the mouse does.
TEST_P(PackageNarrowingTest, TheKeyboardOpensTheGridsMenuOnTheCurrentRow)
{
    openWindow();
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* row;
        const char* package;
    } cases[] = {
        {"Menu", Qt::Key_Menu, {}, "B1", "O'PAK"},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, "A2", "sot-23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui().ButtonBrowse->click();
        searchCode(QStringLiteral("1"));
        ui::DbGrid& grid = *ui().DBGrid1;
        grid.setFocus();
        const int row = rowOf(c.row);
        ASSERT_GE(row, 0);
        while (m_window->objects().DataSource1->dataSet()->currentDisplayRow() < row)
            QTest::keyClick(&grid, Qt::Key_Down);
        QTest::keyClick(&grid, c.key, c.modifiers);
        QMenu* menu = shownMenu();
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().front()->text(), narrowTo(c.package));
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        [] { QTRY_VERIFY(!QApplication::activePopupWidget()); }();
        expectNarrowedTo(QString::fromUtf8(c.package), QStringLiteral("E_MARKING"), QStringLiteral("1"));
    }
}

// Browse takes the narrowing off: the whole table, no label, and the next search of every package.
TEST_P(PackageNarrowingTest, BrowseTakesItOff)
{
    openWindow();
    searchCode(QStringLiteral("1"));
    ASSERT_NO_FATAL_FAILURE(narrowOnRow("A1", "SOT-23"));
    ASSERT_TRUE(ui().LabelPackageNarrowing->isVisible());
    QTest::mouseClick(ui().ButtonBrowse, Qt::LeftButton);
    EXPECT_EQ(m_window->objects().DataSource1->dataSet(), m_window->objects().ADOTable1.get());
    EXPECT_FALSE(ui().LabelPackageNarrowing->isVisible());
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：11条"));
    EXPECT_EQ(ui().DBGrid1->fieldAt(0)->asString(), QStringLiteral("A1"));
    searchCode(QStringLiteral("1"));
    EXPECT_EQ(
        m_window->objects().ADOQuery1->sql(), QStringLiteral("Select * From component where E_MARKING Like'%1%'"));
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：9条"));
}

// From the table view, which lists every component, the narrowing lists every component of the
// package (the search of the type for the empty text, narrowed); another program's new row of it
// is listed by the next search, which the engine then answers.
TEST_P(PackageNarrowingTest, FromTheTableViewItListsThePackagesComponents)
{
    openWindow();
    ASSERT_EQ(m_window->objects().DataSource1->dataSet(), m_window->objects().ADOTable1.get());
    ASSERT_NO_FATAL_FAILURE(narrowOnRow("A1", "SOT-23"));
    EXPECT_EQ(m_window->objects().DataSource1->dataSet(), m_window->objects().ADOQuery1.get());
    expectNarrowedTo(QStringLiteral("SOT-23"), QStringLiteral("E_TYPE"), QString());
    EXPECT_EQ(shownTypes(), (QStringList {"A1", "A2", "A6", "C1"}));

    db::Statement insert = database().prepare(
        QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE) VALUES ('A0', '11', 'Sot-23')"));
    insert.run();
    searchCode(QStringLiteral("1"));
    expectNarrowedTo(QStringLiteral("SOT-23"), QStringLiteral("E_MARKING"), QStringLiteral("1"));
    EXPECT_EQ(shownTypes(), (QStringList {"A0", "A1", "A2"}));
}

// Another program's change shows narrowed as it happens: the search runs again with the package's
// condition, the label stays, and a new row of another package stays out.
TEST_P(PackageNarrowingTest, AnotherProgramsChangeShowsNarrowed)
{
    openWindow();
    searchCode(QStringLiteral("1"));
    ASSERT_NO_FATAL_FAILURE(narrowOnRow("A1", "SOT-23"));
    expectNarrowedTo(QStringLiteral("SOT-23"), QStringLiteral("E_MARKING"), QStringLiteral("1"));
    ASSERT_EQ(shownTypes(), (QStringList {"A1", "A2"}));

    korvane::testing::SqlShell other(dbPath());
    QSignalSpy refreshed(&m_window->liveView(), &app::LiveView::refreshed);
    other.run(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE) VALUES ('A0', '1Z', 'sot-23'), "
                             "('A9', '1Y', 'SOD-123');"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.count() > 0; }, 60000));
    // The engine's rows; A1 stays the current row, now the second.
    EXPECT_EQ(shownTypes(), engineTypes(QStringLiteral("E_MARKING"), QStringLiteral("1"), QStringLiteral("SOT-23")));
    EXPECT_EQ(shownTypes(), (QStringList {"A0", "A1", "A2"}));
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：3条"));
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第2条"));
    EXPECT_TRUE(ui().LabelPackageNarrowing->isVisible());
    EXPECT_EQ(ui().LabelPackageNarrowing->text(), QStringLiteral("只看封装 SOT-23"));
}
