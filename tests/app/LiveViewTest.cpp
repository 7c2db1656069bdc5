#include "app/LiveView.h"

#include "WindowFixture.h"
#include "packages/pictures/Pictures.h"
#include "support/CliProcess.h"
#include "support/ExchangeFiles.h"
#include "support/OtherProgram.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <functional>
#include <memory>

using namespace korvane;
using korvane::testing::SqlShell;
using korvane::ui::NavigateButton;

namespace {

// Until the condition holds, the events going on meanwhile; false when it never came.
bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 60000);
}

// Another program's change, as SQL that the sqlite3 shell and psql both run.
struct Change
{
    const char* name;
    const char* sql;
    int count; // rows the view lists afterwards
    const char* current; // the type of the current row afterwards
    int position; // and its place (-1: none, the view empty)
};

// The window on a catalogue that another program changes meanwhile: the sqlite3 shell on a file,
// psql on a server, or another window.
class LiveViewFixture : public korvane::testing::WindowTest
{
protected:
    // Components T01 ... T09, marked 1A, 2B, 3A, ... (A on the odd ones), in package SOT-23.
    void addNine()
    {
        for (int i = 1; i <= 9; ++i)
            addComponent(QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("%1%2").arg(i).arg(i % 2 ? QLatin1Char('A') : QLatin1Char('B')),
                QStringLiteral("SOT-23"));
    }
    // The window opened anew on the catalogue as fill leaves it, T05 current.
    void openOn(const std::function<void()>& fill)
    {
        m_window.reset();
        database().execute("DELETE FROM Component");
        fill();
        openWindow();
        ASSERT_TRUE(live().following());
    }
    app::LiveView& live() { return m_window->liveView(); }
    SqlShell& other()
    {
        if (!m_other)
            m_other = std::make_unique<SqlShell>(dbPath());
        return *m_other;
    }
    dataset::Dataset& shown() { return *m_window->objects().DataSource1->dataSet(); }
    QString currentType() { return ui().DBGrid1->fieldAt(0)->asString(); }
    QString typeAt(int row) { return ui().DBGrid1->displayText(row, 0); }
    void click(NavigateButton button) { QTest::mouseClick(ui().DBNavigator1->button(button), Qt::LeftButton); }
    // The row of that type made current, as a click on it does.
    void makeCurrent(const QString& type)
    {
        dataset::Dataset& data = shown();
        for (int row = 0; row < data.displayRowCount(); ++row)
            if (data.displayValue(row, 0).toString() == type) {
                data.moveToDisplayRow(row);
                m_window->DBGrid1CellClick(0);
                return;
            }
        ADD_FAILURE() << "no row " << type.toStdString();
    }
    void searchCode(const QString& text)
    {
        ui().RadioButton2->setChecked(true);
        ui().EditTypeSearch->setText(text);
        QTest::mouseClick(ui().ButtonSearch, Qt::LeftButton);
    }
    void expectShown(const Change& change)
    {
        EXPECT_EQ(panel(0), QStringLiteral("记录总数：%1条").arg(change.count));
        EXPECT_EQ(panel(1), QStringLiteral("当前记录：第%1条").arg(change.position));
        EXPECT_EQ(currentType(), QString::fromUtf8(change.current));
        EXPECT_EQ(shown().recordCount(), change.count);
    }
    // The window has looked at the catalogue since the spy was made: a change by this program's
    // own connection is heard where the engine cannot tell it from another's (a file), and a
    // notice without a change (NOTIFY) is sent on a server, where it can.
    bool waitUntilLooked(QSignalSpy& looked)
    {
        if (m_catalogue.onServer())
            other().run(QStringLiteral("NOTIFY korvane_changes;"));
        return waitFor([&] { return looked.count() > 0 && !live().changePending(); });
    }

    std::unique_ptr<SqlShell> m_other;
};

class LiveViewTest : public korvane::testing::OnEachEngine<LiveViewFixture>
{ };
KORVANE_ON_EACH_ENGINE(LiveViewTest);

} // namespace

// Another program's insert, update or delete shows without Browse: the counters follow, and the
// current row stays current, by its rowid, where it went in the order; a row that went gives its
// place to the row now there.
TEST_P(LiveViewTest, AnotherProgramsChangeShowsWithoutBrowse)
{
    const Change changes[] = {
        {"insert before", "INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('T00', '0A');", 10, "T05", 6},
        {"insert after", "INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('T99', '9B');", 10, "T05", 5},
        {"delete before", "DELETE FROM Component WHERE E_TYPE = 'T02';", 8, "T05", 4},
        {"delete the current row", "DELETE FROM Component WHERE E_TYPE = 'T05';", 8, "T06", 5},
        {"the current row's type changes", "UPDATE Component SET E_TYPE = 'T99' WHERE E_TYPE = 'T05';", 9, "T99", 9},
        {"one transaction",
            "BEGIN; INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('T00', '0A'); "
            "DELETE FROM Component WHERE E_TYPE = 'T09'; COMMIT;",
            9, "T05", 6},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        openOn([&] { addNine(); });
        makeCurrent(QStringLiteral("T05"));
        QSignalSpy refreshed(&live(), &app::LiveView::refreshed);
        other().run(QString::fromUtf8(change.sql));
        ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }));
        expectShown(change);
    }
}

// A value another program changed in the current row shows in the grid and the description.
TEST_P(LiveViewTest, TheCurrentRowShowsWhatAnotherProgramWroteInIt)
{
    openOn([&] { addNine(); });
    makeCurrent(QStringLiteral("T05"));
    ASSERT_EQ(ui().DBGrid1->displayText(4, 3), QString());
    other().run(QStringLiteral("UPDATE Component SET E_FUNCTION = 'NPN', E_DESCRIPTION = 'general purpose' "
                               "WHERE E_TYPE = 'T05';"));
    ASSERT_TRUE(waitFor([&] { return ui().DBGrid1->displayText(4, 3) == QStringLiteral("NPN"); }));
    EXPECT_EQ(ui().DBMemoDescription->toPlainText(), QStringLiteral("general purpose"));
    EXPECT_EQ(currentType(), QStringLiteral("T05"));
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第5条"));
}

// In the search view the search runs again: the counters count its rows, and the current row
// stays current while the search still finds it.
TEST_P(LiveViewTest, TheSearchShownRunsAgain)
{
    // Code A: T01, T03, T05, T07, T09; T05 is the third.
    const Change changes[] = {
        {"a new row that matches", "INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('T00', '0A');", 6, "T05", 4},
        {"a new row that does not", "INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('T00', '0B');", 5, "T05", 3},
        {"the current row matches no more", "UPDATE Component SET E_MARKING = '5B' WHERE E_TYPE = 'T05';", 4, "T07", 3},
        {"another row comes to match", "UPDATE Component SET E_MARKING = '2A' WHERE E_TYPE = 'T02';", 6, "T05", 4},
        {"a row found is deleted", "DELETE FROM Component WHERE E_TYPE = 'T01';", 4, "T05", 2},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        openOn([&] { addNine(); });
        searchCode(QStringLiteral("A"));
        ASSERT_EQ(shown().recordCount(), 5);
        makeCurrent(QStringLiteral("T05"));
        QSignalSpy refreshed(&live(), &app::LiveView::refreshed);
        other().run(QString::fromUtf8(change.sql));
        ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }));
        EXPECT_EQ(m_window->objects().DataSource1->dataSet(), m_window->objects().ADOQuery1.get());
        expectShown(change);
    }
}

// korvane-cli's commands that write, run as the separate program a user starts in a shell, show
// in the search the window shows as they do in the table.
TEST_P(LiveViewTest, KorvaneCliWritesShowInTheSearch)
{
    struct Case
    {
        const char* name;
        QStringList arguments; // after --db and the catalogue
        int count;
        const char* current;
        int position;
    };
    // Two new parts, one marked with A; T05 stays the third of the rows with A.
    const QString parts = m_catalogue.filePath(QStringLiteral("parts.ktz"));
    korvane::testing::writeComponentFile(parts, 2, [](int i) -> std::vector<exchange::Value> {
        return {i ? QStringLiteral("T10") : QStringLiteral("T00"), i ? QStringLiteral("10B") : QStringLiteral("0A"),
            std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    });
    const Case cases[] = {
        {"import", {QStringLiteral("import"), parts}, 6, "T05", 4},
        {"clear", {QStringLiteral("clear")}, 0, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openOn([&] { addNine(); });
        searchCode(QStringLiteral("A"));
        makeCurrent(QStringLiteral("T05"));
        QSignalSpy refreshed(&live(), &app::LiveView::refreshed);
        const korvane::testing::CliOutcome outcome
            = korvane::testing::runCli(korvane::testing::onCatalogue(dbPath(), c.arguments));
        ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
        ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }));
        EXPECT_EQ(m_window->objects().DataSource1->dataSet(), m_window->objects().ADOQuery1.get());
        expectShown({c.name, "", c.count, c.current, c.position});
    }
}

// A row in edit (or insert) is left as it is while another program changes the table: the
// refresh waits until the row is posted or cancelled, and the post's rule against overwriting
// another's change still holds.
TEST_P(LiveViewTest, ARowInEditIsLeftAloneUntilPostedOrCancelled)
{
    struct Case
    {
        const char* name;
        NavigateButton start;
        const char* otherSql;
        NavigateButton end;
        bool refused; // the post is refused, and the row is then cancelled
        int count;
        const char* function; // of T05 afterwards, as the grid shows it
    };
    const Case cases[] = {
        {"edit, another row comes, post", NavigateButton::Edit,
            "INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('T00', '0A');", NavigateButton::Post, false, 10, "mine"},
        {"edit, another row comes, cancel", NavigateButton::Edit,
            "INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('T00', '0A');", NavigateButton::Cancel, false, 10, ""},
        {"edit, the row is changed, post", NavigateButton::Edit,
            "UPDATE Component SET E_FUNCTION = 'theirs' WHERE E_TYPE = 'T05';", NavigateButton::Post, true, 9,
            "theirs"},
        {"insert, another row comes, post", NavigateButton::Insert,
            "INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('T00', '0A');", NavigateButton::Post, false, 11, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openOn([&] { addNine(); });
        dataset::TableDataset& table = *m_window->objects().ADOTable1;
        makeCurrent(QStringLiteral("T05"));
        m_dialogs.messagesShown.clear();

        click(c.start);
        if (c.start == NavigateButton::Insert)
            table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("T04X"));
        else
            table.fieldByName(QStringLiteral("E_FUNCTION")).setValue(QStringLiteral("mine"));
        QSignalSpy refreshed(&live(), &app::LiveView::refreshed);
        other().run(QString::fromUtf8(c.otherSql));
        ASSERT_TRUE(waitFor([&] { return live().changePending(); }));
        // Heard, and held back: the row and the counters are as the edit left them.
        EXPECT_TRUE(table.isEditing());
        EXPECT_EQ(refreshed.count(), 0);
        EXPECT_EQ(panel(0), QStringLiteral("记录总数：9条"));

        click(c.end);
        if (c.refused) {
            EXPECT_EQ(m_dialogs.messagesShown,
                std::deque<QString> {QStringLiteral(
                    "Row cannot be located for updating. Some values may have been changed since it was last read.")});
            EXPECT_TRUE(table.isEditing());
            EXPECT_EQ(table.fieldByName(QStringLiteral("E_FUNCTION")).asString(), QStringLiteral("mine"));
            click(NavigateButton::Cancel);
        }
        ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }));
        EXPECT_EQ(panel(0), QStringLiteral("记录总数：%1条").arg(c.count));
        makeCurrent(QStringLiteral("T05"));
        EXPECT_EQ(ui().DBGrid1->fieldAt(3)->asString(), QString::fromUtf8(c.function));
    }
}

// The program's own posts, inserts and deletes, and a notice that nothing changed, refresh
// nothing: the window looks, finds the snapshot still standing, and reads no rows again.
TEST_P(LiveViewTest, TheProgramsOwnWritesRefreshNothing)
{
    struct Case
    {
        const char* name;
        std::function<void()> write;
        int count;
        bool onServerOnly = false; // a file has no notice without a write
    };
    const auto table = [this]() -> dataset::TableDataset& { return *m_window->objects().ADOTable1; };
    const Case cases[] = {
        {"a notice alone", [] {}, 9, true},
        {"an edit posted",
            [&] {
                click(NavigateButton::Edit);
                table().fieldByName(QStringLiteral("E_FUNCTION")).setValue(QStringLiteral("mine"));
                click(NavigateButton::Post);
            },
            9},
        {"a row inserted",
            [&] {
                click(NavigateButton::Insert);
                table().fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("T05A"));
                click(NavigateButton::Post);
            },
            10},
        {"a row deleted",
            [&] {
                m_dialogs.confirmations = {true};
                click(NavigateButton::Delete);
            },
            8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onServerOnly && !m_catalogue.onServer())
            continue;
        openOn([&] { addNine(); });
        makeCurrent(QStringLiteral("T05"));
        QSignalSpy refreshed(&live(), &app::LiveView::refreshed);
        QSignalSpy reread(&table(), &dataset::Dataset::layoutChanged);
        c.write();
        const QString current = currentType();
        const int rereadsByTheWrite = int(reread.count());
        QSignalSpy looked(&live(), &app::LiveView::looked);
        ASSERT_TRUE(waitUntilLooked(looked));
        EXPECT_EQ(refreshed.count(), 0);
        EXPECT_EQ(reread.count(), rereadsByTheWrite);
        EXPECT_EQ(panel(0), QStringLiteral("记录总数：%1条").arg(c.count));
        EXPECT_EQ(currentType(), current);
    }
}

// The rows in sight stay where they were: the row at the top stays at the top while the table
// still lists it, else the row now at its place comes there; the current row stays current.
TEST_P(LiveViewTest, TheRowsInSightStayWhereTheyWere)
{
    struct Case
    {
        const char* name;
        const char* sql;
        const char* top;
    };
    const Case cases[] = {
        {"rows inserted above", "INSERT INTO Component (E_TYPE) VALUES ('S1'), ('S2'), ('S3');", "T100"},
        {"rows deleted above", "DELETE FROM Component WHERE E_TYPE IN ('T010', 'T020');", "T100"},
        {"rows inserted below", "INSERT INTO Component (E_TYPE) VALUES ('U1'), ('U2');", "T100"},
        {"the top row deleted", "DELETE FROM Component WHERE E_TYPE = 'T100';", "T101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openOn([&] {
            database().execute(m_catalogue.onServer()
                                   ? "INSERT INTO Component (E_TYPE) SELECT 'T' || lpad(i::text, 3, '0') FROM "
                                     "generate_series(0, 199) i"
                                   : "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199) "
                                     "INSERT INTO Component (E_TYPE) SELECT printf('T%03d', i) FROM n");
        });
        ui::DbGrid& grid = *ui().DBGrid1;
        ASSERT_EQ(shown().recordCount(), 200);
        makeCurrent(QStringLiteral("T103"));
        grid.setFirstVisibleRow(100);
        ASSERT_EQ(typeAt(grid.firstVisibleRow()), QStringLiteral("T100"));
        QSignalSpy refreshed(&live(), &app::LiveView::refreshed);
        other().run(QString::fromUtf8(c.sql));
        ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }));
        EXPECT_EQ(typeAt(grid.firstVisibleRow()), QString::fromUtf8(c.top));
        EXPECT_EQ(currentType(), QStringLiteral("T103"));
        EXPECT_FALSE(grid.rowRect(shown().currentDisplayRow()).isNull());
    }
}

// A package picture another program stores shows as the current component's footprint.
TEST_P(LiveViewTest, TheFootprintFollowsThePackages)
{
    openOn([&] { addNine(); });
    makeCurrent(QStringLiteral("T05"));
    ASSERT_FALSE(ui().ImageFootprint->isVisible());
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QByteArray hex = pictures::encodeBitmap(image).toHex();
    other().run(m_catalogue.onServer()
                    ? QStringLiteral("INSERT INTO Package (PACKAGE, IMAGE) VALUES ('SOT-23', decode('%1', 'hex'));")
                          .arg(QString::fromLatin1(hex))
                    : QStringLiteral("INSERT INTO Package (PACKAGE, IMAGE) VALUES ('SOT-23', X'%1');")
                          .arg(QString::fromLatin1(hex)));
    ASSERT_TRUE(waitFor([&] { return ui().ImageFootprint->isVisible(); }));
    EXPECT_EQ(ui().ImageFootprint->pixmap().toImage().pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(currentType(), QStringLiteral("T05"));
}

// Another window of the program is another program too: its post shows in this one.
TEST_P(LiveViewTest, AnotherWindowsPostShows)
{
    openOn([&] { addNine(); });
    makeCurrent(QStringLiteral("T05"));
    app::TMainForm::Options options;
    options.databasePath = dbPath();
    app::TMainForm second(options);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QSignalSpy refreshed(&live(), &app::LiveView::refreshed);
    QTest::mouseClick(second.ui().DBNavigator1->button(NavigateButton::Insert), Qt::LeftButton);
    second.objects().ADOTable1->fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("T00"));
    QTest::mouseClick(second.ui().DBNavigator1->button(NavigateButton::Post), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }));
    expectShown({"", "", 10, "T05", 6});
}
