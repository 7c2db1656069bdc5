/*
 * Tests the lookup page, mostly through the whole window: rows and packages are stored first, the
 * window is opened on them, and the controls are then worked by mouse, keys or direct calls. The
 * results are read from the status panels, from the dataset DataSource1 currently points at
 * (ADOTable1 for the whole table, ADOQuery1 for a search) and from the database itself through
 * count(). Questions and messages go to the scripted m_dialogs, except in the test that needs a
 * real message box. Tests of data run on each engine, while those of keyboard and focus run on the
 * fixture's own. One test builds the page on bare controls without a window.
 */
#include "app/pages/LookupPage.h"

#include "WindowFixture.h"
#include "packages/pictures/Pictures.h"
#include "support/OtherProgram.h"
#include "ui/DbGrid.h"
#include "ui/DbMemo.h"
#include "ui/DbNavigator.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

using namespace korvane;
using korvane::testing::WindowTest;
using korvane::ui::NavigateButton;

namespace {

// A plain picture in the encoding the page can show. One colour is enough to tell packages apart,
// as footprintColour samples a single pixel; the size only has to contain the point (1, 1).
QByteArray bitmap(QColor colour, QSize size = {40, 30})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return pictures::encodeBitmap(image);
}

// An empty box gives an invalid QColor, which equals none of the colours the tests use, so a
// missing picture fails the comparison.
QColor footprintColour(Ui::TMainForm& ui)
{
    const QPixmap pixmap = ui.ImageFootprint->pixmap();
    return pixmap.isNull() ? QColor() : pixmap.toImage().pixelColor(1, 1);
}

} // namespace

class LookupFixture : public WindowTest
{
protected:
    // RadioButton2 searches the marking and RadioButton1 the type. The choice is made before the
    // click because the click is what runs the search: search("1F", true) looks for 1F in
    // E_MARKING.
    void search(const QString& text, bool byCode)
    {
        (byCode ? ui().RadioButton2 : ui().RadioButton1)->setChecked(true);
        ui().EditTypeSearch->setText(text);
        QTest::mouseClick(ui().ButtonSearch, Qt::LeftButton);
    }

    // Reads whichever dataset is shown at the time, table or query. The list is sorted so that
    // expected values need not follow the order in which an engine returns rows; tests that care
    // about order check the current row or the counters.
    QStringList shownTypes()
    {
        dataset::Dataset& shown = *m_window->objects().DataSource1->dataSet();
        QStringList types;
        for (int row = 0; row < shown.displayRowCount(); ++row)
            types << shown.displayValue(row, 0).toString();
        types.sort();
        return types;
    }

    // Column 0 of the grid shows the type. The field belongs to the dataset's current row, so the
    // answer changes as the row moves.
    QString currentType() { return ui().DBGrid1->fieldAt(0)->asString(); }
    void click(NavigateButton button) { QTest::mouseClick(ui().DBNavigator1->button(button), Qt::LeftButton); }
};

// Searches, Browse, the footprint and editing, on SQLite and on PostgreSQL.
class LookupTest : public korvane::testing::OnEachEngine<LookupFixture>
{ };
// A TEST_P needs its suite instantiated with parameters before it can run; here the parameters are
// the engines.
KORVANE_ON_EACH_ENGINE(LookupTest);

// What the keyboard does on the page.
class LookupKeyboardTest : public LookupFixture
{ };

// The page on a catalogue on a server.
class LookupPostgreSQLTest : public LookupFixture
{
protected:
    // The engine is fixed here, so the tests of this class are plain TEST_F and take no parameter.
    korvane::testing::Engine engine() const override { return korvane::testing::Engine::PostgreSQL; }
};

TEST_P(LookupTest, StartShowsCountersAndFootprintOfTheFirstRow)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    addComponent(QStringLiteral("BAV99"), QStringLiteral("A7"), QStringLiteral("SOT-23"));
    addPackage(QStringLiteral("SOT-23"), bitmap(Qt::red));
    openWindow();
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：2条"));
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第1条"));
    // BC847B was stored first, yet BAV99 is current: the table is listed by type, not in the order
    // of insertion.
    EXPECT_EQ(currentType(), QStringLiteral("BAV99"));
    EXPECT_TRUE(ui().ImageFootprint->isVisible());
    EXPECT_EQ(footprintColour(ui()), QColor(Qt::red));
}

TEST_P(LookupTest, SearchesMatchAnywhereInTheColumn)
{
    // The markings hold 1A at the start (1AM, 1AB) and at the end (A1A), and A1A-TYPE has it in
    // its type as well, so a search that compared only the beginning or the wrong column would
    // give another list.
    const std::pair<const char*, const char*> rows[] = {
        {"MMBT3904", "1AM"},
        {"A1A-TYPE", "A1A"},
        {"BC847B", "1F"},
        {"X1AB", "1AB"},
        {"O'NEIL1", "Q1"},
        {"BC847", "1H"},
    };
    for (const auto& [type, marking] : rows)
        addComponent(QString::fromUtf8(type), QString::fromUtf8(marking));
    // The marking is left out of the statement so that it is null and not an empty string; the two
    // searches for empty text below tell these apart.
    database().execute("INSERT INTO Component (E_TYPE) VALUES ('NULLMARK')");
    openWindow();

    struct Case
    {
        const char* text;
        bool byCode;
        QStringList types;
    };
    // In "' OR '1'='1" the quote has to stay part of the text. If it ended the literal, the
    // condition would begin with Like'%' and list the whole table, where an empty result is
    // expected.
    const Case cases[] = {
        {"1A", true, {"A1A-TYPE", "MMBT3904", "X1AB"}},
        {"847", false, {"BC847", "BC847B"}},
        {"O'N", false, {"O'NEIL1"}},
        {"' OR '1'='1", false, {}},
        {"nothing", true, {}},
        {"", true, {"A1A-TYPE", "BC847", "BC847B", "MMBT3904", "O'NEIL1", "X1AB"}}, // a null marking never matches
        {"", false, {"A1A-TYPE", "BC847", "BC847B", "MMBT3904", "NULLMARK", "O'NEIL1", "X1AB"}},
    };
    for (const Case& c : cases) {
        search(QString::fromUtf8(c.text), c.byCode);
        // A search that finds nothing still switches the page to the query; it does not fall back
        // to the table.
        EXPECT_EQ(m_window->objects().DataSource1->dataSet(), m_window->objects().ADOQuery1.get()) << c.text;
        EXPECT_EQ(shownTypes(), c.types) << c.text;
        EXPECT_EQ(panel(0), QStringLiteral("记录总数：%1条").arg(c.types.size())) << c.text;
        // An empty view has no current row, and the counter then shows -1, not 0.
        EXPECT_EQ(panel(1), QStringLiteral("当前记录：第%1条").arg(c.types.isEmpty() ? -1 : 1)) << c.text;
    }
    EXPECT_EQ(count(), 7); // the quote case changed nothing
}

// The search box takes 20 characters as the type column counts them, so that a type of 20
// characters outside the Basic Multilingual Plane can be typed whole and found.
TEST_P(LookupTest, TheSearchBoxCountsCharactersAsTheTypeColumnDoes)
{
    // Each of these characters takes two UTF-16 units in a QString. The 21 characters are
    // therefore 42 units long, and left(40) is exactly the first 20 characters.
    QString wide;
    for (char32_t c = U'\U00020000'; c < U'\U00020000' + 21; ++c)
        wide += QString::fromUcs4(&c, 1);
    addComponent(wide.left(40), QStringLiteral("1"));
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    openWindow();
    QLineEdit& box = *ui().EditTypeSearch;
    box.setFocus();
    // Goes by whole characters, not by QChar, so that each key event carries a complete surrogate
    // pair. The key code does not matter here, as the line edit takes the event's text.
    for (const uint c : wide.toUcs4()) {
        const char32_t one = c;
        QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, QString::fromUcs4(&one, 1), Qt::NoModifier);
    }
    EXPECT_EQ(box.text(), wide.left(40)); // the 21st is refused
    // No column is chosen first, so this searches the one the window starts with. That it is the
    // type shows in the hit, whose marking is only "1".
    QTest::mouseClick(ui().ButtonSearch, Qt::LeftButton);
    EXPECT_EQ(shownTypes(), QStringList {wide.left(40)});
}

TEST_P(LookupTest, SingleSpaceDoesNothing)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    auto& window = openWindow();
    search(QStringLiteral(" "), false);
    // The search is dropped before it touches anything: the source stays on the table, the query
    // stays closed, and its statement is the one it started with.
    EXPECT_EQ(window.objects().DataSource1->dataSet(), window.objects().ADOTable1.get());
    EXPECT_FALSE(window.objects().ADOQuery1->active());
    EXPECT_EQ(window.objects().ADOQuery1->sql(), QStringLiteral("select * from component"));
}

// The search view's query holds the statement of the text as typed, of the column the radio
// buttons choose; Browse leaves it as it is.
TEST_P(LookupTest, SearchGivesTheQueryTheStatementOfTheTextAsTyped)
{
    addComponent(QStringLiteral("O'NEIL"), QStringLiteral("1A"));
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    auto& window = openWindow();
    // The reference is taken once because a search changes the statement of this same query
    // object, so each later read sees the newest text.
    const dataset::QueryDataset& query = *window.objects().ADOQuery1;
    EXPECT_EQ(query.sql(), QStringLiteral("select * from component"));
    search(QStringLiteral("O'N"), false);
    // The quote is doubled inside the literal, O'N becoming O''N, which SQL reads back as one
    // quote. The row found next proves it.
    EXPECT_EQ(query.sql(), QStringLiteral("Select * From component where E_TYPE Like'%O''N%'"));
    EXPECT_EQ(shownTypes(), QStringList {"O'NEIL"});
    search(QStringLiteral("O'N"), true);
    EXPECT_EQ(query.sql(), QStringLiteral("Select * From component where E_MARKING Like'%O''N%'"));
    search(QStringLiteral("A7"), false);
    EXPECT_EQ(query.sql(), QStringLiteral("Select * From component where E_TYPE Like'%A7%'"));
    search(QStringLiteral("1"), true);
    EXPECT_EQ(query.sql(), QStringLiteral("Select * From component where E_MARKING Like'%1%'"));
    // The 1 occurs in both markings, 1A and 1F, so both rows come back.
    EXPECT_EQ(shownTypes(), (QStringList {"BC847B", "O'NEIL"}));
    QTest::mouseClick(ui().ButtonBrowse, Qt::LeftButton);
    EXPECT_EQ(query.sql(), QStringLiteral("Select * From component where E_MARKING Like'%1%'"));
}

TEST_P(LookupTest, NoMatchHidesTheFootprintUnlessAnEmptyPackageExists)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    addPackage(QStringLiteral("SOT-23"), bitmap(Qt::red));
    openWindow();
    ASSERT_TRUE(ui().ImageFootprint->isVisible());
    search(QStringLiteral("ZZZ"), false);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：0条"));
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第-1条"));
    EXPECT_FALSE(ui().ImageFootprint->isVisible());

    // With no current row the package name looked up is empty. A package stored under an empty
    // name matches it exactly, so its picture shows even though the search found nothing.
    addPackage(QString(), bitmap(Qt::blue));
    // The package was stored behind the window's back, so the table is closed and opened to read
    // it before the next search looks for a footprint.
    m_window->objects().ADOTable2->close();
    m_window->objects().ADOTable2->open();
    search(QStringLiteral("ZZZ"), false);
    EXPECT_TRUE(ui().ImageFootprint->isVisible());
    EXPECT_EQ(footprintColour(ui()), QColor(Qt::blue));
}

TEST_P(LookupTest, BrowseLandsOnTheExactTypeBeforeLongerOnes)
{
    // The longer types are stored before BC847, so a lookup that took the first stored type
    // beginning with BC847 would land on the wrong row.
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    addComponent(QStringLiteral("BC847A"), QStringLiteral("1E"));
    addComponent(QStringLiteral("BC847"), QStringLiteral("1H"));
    addComponent(QStringLiteral("AAA"), QStringLiteral("1"));
    openWindow();
    search(QStringLiteral("1H"), true);
    ASSERT_EQ(currentType(), QStringLiteral("BC847"));
    // Rows added by another program since the open show after Browse.
    addComponent(QStringLiteral("ZZZ"), QStringLiteral("9"));
    QTest::mouseClick(ui().ButtonBrowse, Qt::LeftButton);
    EXPECT_EQ(m_window->objects().DataSource1->dataSet(), m_window->objects().ADOTable1.get());
    EXPECT_EQ(currentType(), QStringLiteral("BC847"));
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：5条"));
    // By type the rows are AAA, BC847, BC847A, BC847B and ZZZ, so BC847 is the second of five.
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第2条"));

    // The empty result leaves Browse no type to go to, so it ends on the first row.
    search(QStringLiteral("nothing"), false);
    QTest::mouseClick(ui().ButtonBrowse, Qt::LeftButton);
    EXPECT_EQ(currentType(), QStringLiteral("AAA"));
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第1条"));
}

TEST_P(LookupTest, FootprintFollowsTheRowAndPrefersTheExactPackage)
{
    addComponent(QStringLiteral("A-PART"), QStringLiteral("1"), QStringLiteral("SOT-23"));
    addComponent(QStringLiteral("B-PART"), QStringLiteral("2"), QStringLiteral("SOD-123"));
    addComponent(QStringLiteral("C-PART"), QStringLiteral("3"), QStringLiteral("TO-92"));
    addComponent(QStringLiteral("D-PART"), QStringLiteral("4"), QStringLiteral("SOT"));
    // Both longer names are stored ahead of SOT-23, so a lookup that took the first stored name
    // beginning with SOT-23 would show green, not the red of the exact package.
    addPackage(QStringLiteral("SOT-23-6"), bitmap(Qt::green));
    addPackage(QStringLiteral("SOT-23-5"), bitmap(Qt::yellow));
    addPackage(QStringLiteral("SOT-23"), bitmap(Qt::red));
    // The package exists but holds no picture, which is a different case from a package that is
    // not there: the box stays visible and empty instead of being hidden.
    addPackage(QStringLiteral("SOD-123"), QByteArray());
    openWindow();
    EXPECT_EQ(footprintColour(ui()), QColor(Qt::red));

    QTest::keyClick(ui().DBGrid1, Qt::Key_Down); // an empty IMAGE: a visible, empty box
    EXPECT_EQ(currentType(), QStringLiteral("B-PART"));
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第2条"));
    EXPECT_TRUE(ui().ImageFootprint->isVisible());
    EXPECT_TRUE(ui().ImageFootprint->pixmap().isNull());

    QTest::keyClick(ui().DBGrid1, Qt::Key_Down); // no such package
    EXPECT_FALSE(ui().ImageFootprint->isVisible());

    // The row before had hidden the box, so the checks below also show that a click turns it on
    // again. SOT has no package of its own; SOT-23 comes before SOT-23-5 and SOT-23-6 by name,
    // though it was stored after them.
    QTest::mouseClick(ui().DBGrid1->viewport(), Qt::LeftButton, {}, ui().DBGrid1->cellRect(3, 1).center());
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第4条"));
    EXPECT_TRUE(ui().ImageFootprint->isVisible());
    EXPECT_EQ(footprintColour(ui()), QColor(Qt::red)); // SOT: the first name beginning with it
}

TEST_P(LookupTest, NonBitmapImageIsReportedAndTheBoxKeepsItsVisibility)
{
    addComponent(QStringLiteral("A-PART"), QStringLiteral("1"), QStringLiteral("SOT-23"));
    addComponent(QStringLiteral("B-PART"), QStringLiteral("2"), QStringLiteral("PNGPKG"));
    addComponent(QStringLiteral("C-PART"), QStringLiteral("3"), QStringLiteral("NONE"));
    addPackage(QStringLiteral("SOT-23"), bitmap(Qt::red));
    // A valid picture in another format: the bytes decode as an image, but not as the bitmap the
    // page expects.
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::blue);
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    addPackage(QStringLiteral("PNGPKG"), pngBytes);
    openWindow();

    QTest::keyClick(ui().DBGrid1, Qt::Key_Down);
    EXPECT_EQ(m_dialogs.messagesShown, std::deque<QString> {QStringLiteral("Bitmap image is not valid")});
    // The box was visible for A-PART, and the failed load leaves it so.
    EXPECT_TRUE(ui().ImageFootprint->isVisible());
    QTest::keyClick(ui().DBGrid1, Qt::Key_Down);
    EXPECT_FALSE(ui().ImageFootprint->isVisible());
    // Going back to the same row reports the picture a second time. The box was hidden by C-PART
    // in between and now stays hidden, so its state comes from the row before and not from the
    // failed load.
    QTest::keyClick(ui().DBGrid1, Qt::Key_Up);
    EXPECT_EQ(m_dialogs.messagesShown.size(), 2u);
    EXPECT_FALSE(ui().ImageFootprint->isVisible());
}

TEST_P(LookupTest, NavigatorInsertEditPostCancelAndTheDescriptionBox)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"), {}, QStringLiteral("NPN"));
    addPackage(QStringLiteral("SOT-23"), bitmap(Qt::red));
    auto& window = openWindow();
    ASSERT_TRUE(ui().ImageFootprint->isVisible());

    // Typing into the box starts nothing while no edit is under way.
    ui().DBMemoDescription->setReadOnly(false);
    ui().DBMemoDescription->setFocus();
    QTest::keyClicks(ui().DBMemoDescription, QStringLiteral("xyz"));
    EXPECT_EQ(ui().DBMemoDescription->toPlainText(), QStringLiteral("NPN"));
    EXPECT_EQ(window.objects().ADOTable1->state(), dataset::Dataset::State::Browse);
    // Put back so that the check after Insert shows Insert making the box writable, and not this
    // test having done so.
    ui().DBMemoDescription->setReadOnly(true);

    click(NavigateButton::Insert);
    EXPECT_FALSE(ui().DBMemoDescription->isReadOnly());
    // A row being inserted has no place in the table yet, so the counter shows -1 until it is
    // posted.
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第-1条"));
    // The new row has no package, and no package with an empty name is stored here, so there is
    // nothing to show.
    EXPECT_FALSE(ui().ImageFootprint->isVisible());
    window.objects().ADOTable1->fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("BAV99"));
    ui().DBMemoDescription->setFocus();
    QTest::keyClicks(ui().DBMemoDescription, QStringLiteral("dual diode"));
    // The description was typed into the box and not set on the field. The count below finds it in
    // the database, so the post has to carry the box's text along with the row.
    click(NavigateButton::Post);
    EXPECT_TRUE(ui().DBMemoDescription->isReadOnly());
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BAV99' AND E_DESCRIPTION = 'dual diode'")), 1);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：2条"));

    click(NavigateButton::First);
    click(NavigateButton::Edit);
    EXPECT_FALSE(ui().DBMemoDescription->isReadOnly());
    // Cancel ends the edit without a write, and the box has to become read-only again just as it
    // does after Post.
    click(NavigateButton::Cancel);
    EXPECT_TRUE(ui().DBMemoDescription->isReadOnly());
}

TEST_P(LookupTest, DeleteAsksAndCancelKeepsTheRow)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    addComponent(QStringLiteral("BAV99"), QStringLiteral("A7"));
    openWindow();
    // The answers are used in order, one for each question: the first Delete is declined and keeps
    // both rows, the second is confirmed and removes BAV99, the first row by type.
    m_dialogs.confirmations = {false, true};
    panel(0);
    click(NavigateButton::Delete);
    EXPECT_EQ(m_dialogs.questionsAsked, std::deque<QString> {QStringLiteral("Delete record?")});
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：2条"));
    click(NavigateButton::Delete);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BAV99'")), 0);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：1条"));
}

// Two windows show the same row; one changes its package and posts, the other then deletes the
// row: the delete is refused as a post would be, the row stays and shows the package the first
// window posted, and a second delete, made having seen it, goes.
TEST_P(LookupTest, DeleteOfARowAnotherWindowChangedIsRefusedAndShowsTheChange)
{
    addComponent(QStringLiteral("BAV99"), QStringLiteral("A7"), QStringLiteral("SOT-23"));
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    openWindow();
    app::TMainForm::Options options;
    options.databasePath = dbPath();
    // A local object, so this window closes at the end of the test, before the fixture takes down
    // its own.
    app::TMainForm first(options);
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    // This window must hold the old package before the other one changes it; otherwise its delete
    // would already know the new value and would not be refused.
    ASSERT_EQ(ui().DBGrid1->displayText(0, 2), QStringLiteral("SOT-23"));

    // Clicked through first.ui(), because the fixture's click() and ui() work on the other window.
    QTest::mouseClick(first.ui().DBNavigator1->button(NavigateButton::Edit), Qt::LeftButton);
    first.objects().ADOTable1->fieldByName(QStringLiteral("E_PACKAGE")).setValue(QStringLiteral("SOT-323"));
    QTest::mouseClick(first.ui().DBNavigator1->button(NavigateButton::Post), Qt::LeftButton);
    ASSERT_EQ(count(QStringLiteral("E_PACKAGE = 'SOT-323'")), 1);

    // Both questions are answered with yes, so the row that survives the first delete was kept by
    // the refusal and not by the answer.
    m_dialogs.confirmations = {true, true};
    click(NavigateButton::Delete);
    EXPECT_EQ(m_dialogs.messagesShown,
        std::deque<QString> {QStringLiteral(
            "Row cannot be located for updating. Some values may have been changed since it was last read.")});
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BAV99' AND E_PACKAGE = 'SOT-323'")), 1);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：2条"));
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第1条"));
    // The refused row is still current but has been read again: the next check finds SOT-323 in
    // the grid without a Browse.
    EXPECT_EQ(currentType(), QStringLiteral("BAV99"));
    EXPECT_EQ(ui().DBGrid1->displayText(0, 2), QStringLiteral("SOT-323"));
    EXPECT_TRUE(ui().DBNavigator1->button(NavigateButton::Delete)->isEnabled());

    click(NavigateButton::Delete);
    // The count is still one, the message from the first attempt: having shown the new values, the
    // window now finds the row as it last read it.
    EXPECT_EQ(m_dialogs.messagesShown.size(), 1u);
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BAV99'")), 0);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：1条"));
}

// Another program writes in replica mode, as logical replication and a restore without
// triggers do: Browse and the next search show the table as it now is, and nothing is called
// damaged.
TEST_F(LookupPostgreSQLTest, BrowseShowsWhatAWriterInReplicaModeChanged)
{
    for (const char* type : {"A", "B", "C", "D"})
        addComponent(QString::fromLatin1(type), QStringLiteral("1"), QStringLiteral("SOT-23"));
    openWindow();
    // Painting makes the grid fetch and show the rows before the other program changes them, so
    // Browse has old values to replace.
    ui().DBGrid1->viewport()->repaint();
    ASSERT_EQ(ui().DBGrid1->displayText(2, 2), QStringLiteral("SOT-23"));
    korvane::testing::SqlShell replica(dbPath());
    // In this role PostgreSQL does not fire ordinary triggers, so anything that relies on them to
    // hear of a change hears nothing of this write.
    replica.run(QStringLiteral("SET session_replication_role = replica; DELETE FROM component WHERE E_TYPE = 'B'; "
                               "UPDATE component SET E_PACKAGE = 'SOT-323' WHERE E_TYPE = 'C';"));

    QTest::mouseClick(ui().ButtonBrowse, Qt::LeftButton);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：3条"));
    EXPECT_EQ(shownTypes(), (QStringList {"A", "C", "D"}));
    ui().DBGrid1->viewport()->repaint();
    // With B gone, C has moved up to display row 1.
    EXPECT_EQ(ui().DBGrid1->displayText(1, 2), QStringLiteral("SOT-323"));
    // An empty text matches each type that is not null, so the search should list the same three
    // rows as the table.
    search(QString(), false);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：3条"));
    EXPECT_EQ(shownTypes(), (QStringList {"A", "C", "D"}));
    ui().DBGrid1->viewport()->repaint();
    // Lets events still queued run first, so that a message raised late is seen by the check
    // below.
    QCoreApplication::processEvents();
    // The streamed text is evaluated only when the check fails, and then the queue has a front
    // element to read.
    EXPECT_TRUE(m_dialogs.messagesShown.empty()) << m_dialogs.messagesShown.front().toStdString();
}

TEST_F(LookupKeyboardTest, ArrowKeysRefreshTheCounters)
{
    for (const char* type : {"A", "B", "C"})
        addComponent(QString::fromLatin1(type), QStringLiteral("1"));
    openWindow();
    ui().DBGrid1->setFocus();
    // The window opens on the first row, so two steps down reach row 3 and the later step up
    // returns to row 2.
    QTest::keyClick(ui().DBGrid1, Qt::Key_Down);
    QTest::keyClick(ui().DBGrid1, Qt::Key_Down);
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第3条"));
    QTest::keyClick(ui().DBGrid1, Qt::Key_Up);
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第2条"));
}

// The wheel moves the current row, and the counters, the description and the footprint follow.
TEST_F(LookupKeyboardTest, TheWheelMovesTheRowAndTheDisplayFollows)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("SOT-23"), {}, QStringLiteral("first"));
    addComponent(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("SOD-123"), {}, QStringLiteral("second"));
    addComponent(QStringLiteral("C"), QStringLiteral("3"), QStringLiteral("TO-92"), {}, QStringLiteral("third"));
    addPackage(QStringLiteral("SOT-23"), bitmap(Qt::red));
    addPackage(QStringLiteral("SOD-123"), bitmap(Qt::blue));
    openWindow();
    QWidget* rows = ui().DBGrid1->viewport();
    // Sends the event straight to the rows' viewport. The pixel delta is empty, so only the angle
    // counts: 120 is one notch of an ordinary wheel, and a negative angle turns towards the user,
    // moving the row down.
    auto turn = [rows](int angle) {
        const QPoint at = rows->rect().center();
        QWheelEvent wheel(at, rows->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(rows, &wheel);
    };
    EXPECT_EQ(footprintColour(ui()), QColor(Qt::red));

    turn(-120);
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第2条"));
    EXPECT_EQ(ui().DBMemoDescription->toPlainText(), QStringLiteral("second"));
    EXPECT_EQ(footprintColour(ui()), QColor(Qt::blue));

    turn(-120);
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第3条"));
    EXPECT_FALSE(ui().ImageFootprint->isVisible()); // no such package

    // Two notches in one event move two rows, from the third back to the first.
    turn(240);
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第1条"));
    EXPECT_TRUE(ui().ImageFootprint->isVisible());
    EXPECT_EQ(footprintColour(ui()), QColor(Qt::red));
}

TEST_P(LookupTest, EditsInTheSearchViewReachTheTable)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    addComponent(QStringLiteral("MMBT3904"), QStringLiteral("1AM"));
    auto& window = openWindow();
    // Only MMBT3904 matches, so from here on the navigator works on a query of one row.
    search(QStringLiteral("1AM"), true);
    click(NavigateButton::Edit);
    // The field is set on the query, not on ADOTable1, and the count below reads the Component
    // table, so it shows that the query writes through.
    window.objects().ADOQuery1->fieldByName(QStringLiteral("E_FUNCTION")).setValue(QStringLiteral("NPN 40V"));
    click(NavigateButton::Post);
    EXPECT_EQ(count(QStringLiteral("E_FUNCTION = 'NPN 40V'")), 1);
    m_dialogs.confirmations = {true};
    click(NavigateButton::Delete);
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'MMBT3904'")), 0);
    // The counter counts the rows of the search and not of the table, where BC847B is still
    // stored.
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：0条"));
}

TEST_P(LookupTest, TextStillInACellGoesWithTheRowWhoeverPostsIt)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    openWindow();
    click(NavigateButton::Insert);
    ui().DBGrid1->setFocus();
    // Insert may already have opened the cell's editor, which then has to get the keys itself;
    // otherwise the grid gets them and opens one. The check below makes sure that one is open
    // either way.
    QTest::keyClicks(ui().DBGrid1->cellEditor() ? ui().DBGrid1->cellEditor() : static_cast<QWidget*>(ui().DBGrid1),
        QStringLiteral("BSS84"));
    ASSERT_TRUE(ui().DBGrid1->isEditorOpen());
    // As with its shortcut Alt+A, Browse is pressed while the focus stays in the cell.
    ui().ButtonBrowse->click();
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BSS84'")), 1);
    // Browse has posted the pending row before reading the table again, and stays on that row.
    EXPECT_EQ(currentType(), QStringLiteral("BSS84"));
}

// The real message box, answered from a timer as a user at the keyboard would: the key's press
// goes to the box and closes it, its release to whatever has the focus afterwards.
TEST_F(LookupKeyboardTest, AMessageRaisedByAClickInTheGridIsDismissedByTheKeyboard)
{
    addComponent(QStringLiteral("A-PART"), QStringLiteral("1"), QStringLiteral("SOT-23"));
    addComponent(QStringLiteral("B-PART"), QStringLiteral("2"), QStringLiteral("PNGPKG"));
    addPackage(QStringLiteral("SOT-23"), bitmap(Qt::red));
    addPackage(QStringLiteral("PNGPKG"), QByteArray("\x89PNG not a bitmap"));
    openWindow();
    ui::DbGrid* grid = ui().DBGrid1;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Escape");
        // Starts each pass on the first row, whose picture is valid, so that the click on the
        // second row changes the row and raises the message anew.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0, 0).center());
        // Without a script the program shows its real message box. The script is set again after
        // the wait, before the next pass and before the fixture ends.
        ui::Dialogs::setScript(nullptr);
        QStringList shown;
        int releasesDue = 0;
        QTimer answer;
        answer.setInterval(5);
        // The box runs its own event loop inside the mouse click further down, so the click does
        // not return until something closes the box. This timer keeps firing in that loop and does
        // so.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown << box->text();
            if (shown.size() > 3) { // the fault: a new box for every one closed; stop it here
                box->done(0);
                return;
            }
            // Only the press is sent to the box. The press may close it, so the release is left to
            // the zero timer below and goes to the control that has the focus by then.
            QTest::keyPress(box, key);
            // Counted up here and down in the release, which refers to this local variable; the
            // wait for zero below therefore also keeps the variable alive until the last release
            // has run.
            ++releasesDue;
            QTimer::singleShot(0, [key, grid, &releasesDue] {
                QWidget* focus = QApplication::focusWidget();
                // If nothing has the focus once the box is closed, the grid gets the release, so a
                // key pressed is also let go.
                QTest::keyRelease(focus ? focus : grid, key);
                --releasesDue;
            });
        });
        answer.start();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(1, 0).center());
        // Until every key's release has landed, with whatever a release might raise answered.
        EXPECT_TRUE(QTest::qWaitFor([&] { return releasesDue == 0; }, 600000));
        answer.stop();
        ui::Dialogs::setScript(&m_dialogs);
        // Exactly one message: neither the release nor the focus coming back to the grid may load
        // the picture again and raise a second box.
        EXPECT_EQ(shown, QStringList {QStringLiteral("Bitmap image is not valid")});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(panel(1), QStringLiteral("当前记录：第2条"));
    }
}

TEST_F(LookupKeyboardTest, TabLeavesTheWritableDescriptionAndCtrlTabTurnsThePage)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"), {}, QStringLiteral("NPN"));
    auto& window = openWindow();
    ui::DbMemo* memo = ui().DBMemoDescription;
    click(NavigateButton::Edit); // writable, with an edit under way that would take a tab character
    ASSERT_FALSE(memo->isReadOnly());
    // The focus may sit on a child, such as one of the navigator's buttons, so this climbs the
    // parents to the control that owns it. If it meets none of the three controls, it returns an
    // empty name and the comparison fails.
    const auto owner = [&](QWidget* widget) {
        while (widget && widget->objectName() != QLatin1String("DBNavigator1")
               && widget->objectName() != QLatin1String("DBGrid1") && widget != memo)
            widget = widget->parentWidget();
        return widget ? widget->objectName() : QString();
    };
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* focusGoesTo; // null: the page turns
    } cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "DBNavigator1"},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "DBGrid1"},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, nullptr},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases with Ctrl turn the page, so each case first comes back to the lookup page; the
        // description could not take the focus on a hidden page.
        ui().PageControl1->setCurrentWidget(ui().TabSheetCode);
        memo->setFocus();
        QTest::keyClick(memo, c.key, c.modifiers);
        // The edit is still under way, so a tab character taken as text would show here.
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("NPN"));
        if (c.focusGoesTo) {
            EXPECT_EQ(owner(QApplication::focusWidget()), QLatin1String(c.focusGoesTo));
            EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetCode);
        } else {
            EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetSystem);
        }
    }
    // The field is checked as well as the box, since the edit could have received a character that
    // the box no longer shows.
    EXPECT_EQ(
        window.objects().ADOTable1->fieldByName(QStringLiteral("E_DESCRIPTION")).asString(), QStringLiteral("NPN"));
}

// The page works on the controls it is given and the data objects, with no window around them:
// here its controls sit on a bare page of their own.
class LookupPageAloneTest : public WindowTest
{ };

TEST_F(LookupPageAloneTest, SearchesBrowsesAndEditsOnItsOwnControls)
{
    addPackage(QStringLiteral("SOT-23"), bitmap(Qt::red));
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    addComponent(QStringLiteral("BAV99"), QStringLiteral("A7"), QStringLiteral("SOT-323"));
    // The test opens the data objects itself. They are declared before the sheet and the page, so
    // they are destroyed last and outlive the controls that refer to them.
    catalogue::CatalogueObjects objects = catalogue::CatalogueObjects::open(dbPath());
    QWidget sheet;
    // The controls are children of sheet, which deletes them. Designated initialisers have to
    // follow the order in which the members are declared, so a new control must be added at its
    // place in the struct.
    const pages::LookupPage::Controls controls {
        .TabSheetCode = &sheet,
        .EditTypeSearch = new QLineEdit(&sheet),
        .RadioButton1 = new QRadioButton(&sheet),
        .DBNavigator1 = new ui::DbNavigator(&sheet),
        .DBGrid1 = new ui::DbGrid(&sheet),
        .DBMemoDescription = new ui::DbMemo(&sheet),
        .ImageFootprint = new QLabel(&sheet),
        .StatusPanel0 = new QLabel(&sheet),
        .StatusPanel1 = new QLabel(&sheet),
        .ActionSimilarCharacters = new QAction(&sheet),
        .ActionRotatedReading = new QAction(&sheet),
    };
    controls.DBMemoDescription->setReadOnly(true);
    // Declared after the sheet, so the page is destroyed first, while the controls it was given
    // still exist.
    pages::LookupPage page(controls, objects, nullptr);
    // isVisible() is false for a child of a hidden window, so the footprint checks need the sheet
    // on the screen.
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

    EXPECT_EQ(controls.DBGrid1->dataSource(), objects.DataSource1.get());
    EXPECT_EQ(controls.DBGrid1->columnCount(), 4);
    EXPECT_EQ(controls.DBMemoDescription->dataField(), QStringLiteral("E_DESCRIPTION"));
    // Keys are typed here because a line edit's length limit works on input: of 21 characters the
    // last is refused and 20 stay.
    QTest::keyClicks(controls.EditTypeSearch, QString(21, QLatin1Char('A')));
    EXPECT_EQ(controls.EditTypeSearch->text(), QString(20, QLatin1Char('A')));

    controls.RadioButton1->setChecked(false); // by code
    controls.EditTypeSearch->setText(QStringLiteral("1F"));
    // The search button is not among the controls handed over, so the handler is called directly.
    page.ButtonSearchClick();
    EXPECT_EQ(objects.DataSource1->dataSet(), objects.ADOQuery1.get());
    EXPECT_EQ(controls.StatusPanel0->text(), QStringLiteral("记录总数：1条"));
    EXPECT_EQ(controls.StatusPanel1->text(), QStringLiteral("当前记录：第1条"));
    EXPECT_TRUE(controls.ImageFootprint->isVisible());
    EXPECT_EQ(controls.ImageFootprint->pixmap().toImage().pixelColor(1, 1), QColor(Qt::red));

    page.DBNavigator1Click(NavigateButton::Edit);
    EXPECT_FALSE(controls.DBMemoDescription->isReadOnly());
    page.DBNavigator1Click(NavigateButton::Cancel);
    EXPECT_TRUE(controls.DBMemoDescription->isReadOnly());

    page.ButtonBrowseClick();
    EXPECT_EQ(objects.DataSource1->dataSet(), objects.ADOTable1.get());
    EXPECT_EQ(controls.StatusPanel0->text(), QStringLiteral("记录总数：2条"));
    EXPECT_EQ(controls.StatusPanel1->text(), QStringLiteral("当前记录：第2条")); // BC847B after BAV99
    // Moves the dataset directly, without a key or a click in the grid, so the counters and the
    // picture are then brought up to date by the two calls that follow.
    objects.ADOTable1->first();
    page.ShowRecordNumber();
    page.ShowPackageImage();
    EXPECT_EQ(controls.StatusPanel1->text(), QStringLiteral("当前记录：第1条"));
    EXPECT_FALSE(controls.ImageFootprint->isVisible()); // no package SOT-323
}

// After 查找, by Enter or by the button, the search box has the focus with its text selected, so
// typing the next code replaces the last one.
TEST_F(LookupKeyboardTest, SearchLeavesItsTextSelectedInTheFocusedBox)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    addComponent(QStringLiteral("BAV99"), QStringLiteral("A7"));
    openWindow();
    QLineEdit& box = *ui().EditTypeSearch;
    ui().RadioButton2->setChecked(true);
    const struct
    {
        const char* name;
        std::function<void()> search;
    } cases[] = {
        {"Enter", [&] { QTest::keyClick(&box, Qt::Key_Return); }},
        {"button", [&] { QTest::mouseClick(ui().ButtonSearch, Qt::LeftButton); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui().DBGrid1->setFocus(); // from wherever the focus was
        box.setFocus();
        box.setText(QStringLiteral("1F"));
        // Takes away any selection and puts the cursor inside the text, so the selection found
        // later must come from the search. Without it, typing A7 would give 1A7F.
        box.setCursorPosition(1);
        c.search();
        EXPECT_EQ(QApplication::focusWidget(), &box);
        EXPECT_EQ(box.selectedText(), QStringLiteral("1F"));
        EXPECT_EQ(shownTypes(), QStringList {QStringLiteral("BC847B")});
        // Typed into whatever has the focus after the search, as a user would go on typing. This
        // also resets nothing, so the next case sets its text anew.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("A7"));
        EXPECT_EQ(box.text(), QStringLiteral("A7"));
    }
}

// The navigator's Insert and Edit send the focus to the row's first cell that takes text, whatever
// cell was current; Post and Cancel send it back to where it was.
TEST_F(LookupKeyboardTest, InsertAndEditTypeIntoTheRowAndPostOrCancelGoBack)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    auto& window = openWindow();
    dataset::TableDataset& table = *window.objects().ADOTable1;
    ui::DbGrid& grid = *ui().DBGrid1;
    // The focus may be on the grid itself or on the cell editor inside it, and either counts.
    const auto inGrid = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == &grid || grid.isAncestorOf(focus));
    };
    const struct
    {
        const char* name;
        NavigateButton start;
        NavigateButton end;
        QWidget* focusBefore;
        const char* typed;
    } cases[] = {
        {"Insert, Post", NavigateButton::Insert, NavigateButton::Post, ui().EditTypeSearch, "BAV99"},
        {"Edit, Cancel", NavigateButton::Edit, NavigateButton::Cancel, ui().RadioButton2, "BC817"},
        {"Edit, Post", NavigateButton::Edit, NavigateButton::Post, ui().DBNavigator1, "BC847C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dataset::LocateOptions options;
        // Finds the row by its marking, which none of the cases changes. The first case leaves the
        // new BAV99 current, and the last one renames BC847B, so neither the position nor the type
        // would serve.
        ASSERT_TRUE(table.locate(QStringLiteral("E_MARKING"), {QStringLiteral("1F")}, options));
        // Starts in the package column, so that finding column 0 after the click shows that Insert
        // or Edit moved there.
        grid.setCurrentColumn(2);
        c.focusBefore->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.focusBefore);
        click(c.start);
        EXPECT_TRUE(inGrid()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                              : "no focus");
        EXPECT_EQ(grid.currentColumn(), 0);
        QTest::keyClicks(QApplication::focusWidget(), QLatin1String(c.typed));
        auto* editor = qobject_cast<QLineEdit*>(grid.cellEditor());
        // Fatal, because the next line dereferences the editor; the cast also gives null when no
        // cell is open.
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QLatin1String(c.typed)); // the cell's text is replaced
        click(c.end);
        EXPECT_EQ(QApplication::focusWidget(), c.focusBefore);
    }
    // The inserted row was given no marking, which may be stored as null or as an empty string;
    // coalesce accepts both.
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BAV99' AND coalesce(E_MARKING, '') = ''")), 1);
    // The cancelled BC817 left the row as it was, so the last case turned BC847B into BC847C and
    // kept the marking 1F.
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BC847C' AND E_MARKING = '1F'")), 1);
    // The row it began with and the one inserted; neither edit added a row.
    EXPECT_EQ(count(), 2);
}
