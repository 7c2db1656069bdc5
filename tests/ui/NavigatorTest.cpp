/*
 * Drives the navigator's buttons against a table and checks which are enabled in each dataset
 * state, what a click does to the dataset, and what the clicked signal then reports. Enabling and
 * actions are tested from tables of cases, whose lambdas put the dataset in a state and, for
 * actions, inspect the result after the click. The tests add their rows first and call navigator()
 * before moving the dataset, so that the buttons have to follow its signals. Answers to questions
 * are queued in m_dialogs before a click, and the questions and messages are read back from it.
 * The later tests cover keyboard use, hints, palette colours and text still held by other controls
 * of the same data source.
 */
#include "DataControlsFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <functional>

using namespace korvane;
using korvane::testing::DataControlsTest;
using korvane::ui::NavigateButton;

namespace {

// In the order the buttons stand from left to right: the width test adds up its x positions while
// walking this list.
const QList<NavigateButton> allButtons {NavigateButton::First, NavigateButton::Prior, NavigateButton::Next,
    NavigateButton::Last, NavigateButton::Insert, NavigateButton::Delete, NavigateButton::Edit, NavigateButton::Post,
    NavigateButton::Cancel, NavigateButton::Refresh};

// Indexed by the integer value of a NavigateButton, so the order has to be that of the enum. The
// buttons' object names are checked against these strings too.
const char* const buttonNames[]
    = {"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"};

// Names the buttons of the recorded clicked signals, oldest first, so that a failed comparison
// prints words instead of enum values.
QStringList clickedButtons(const QSignalSpy& spy)
{
    QStringList names;
    for (const QList<QVariant>& arguments : spy)
        names << QLatin1String(buttonNames[int(arguments.at(0).value<NavigateButton>())]);
    return names;
}

// ---- enabling ----

struct EnablingCase
{
    // Ends up in the test's name, so it must be unique in the table and hold nothing but letters,
    // digits or underscores.
    const char* name;
    int rows;
    // Runs after the navigator is bound and the rows are in.
    std::function<void(dataset::Dataset&)> setUp;
    // The complete set: a button left out here must be disabled, not merely unchecked.
    QList<NavigateButton> enabled;
};

using B = NavigateButton;

// The rows turn on two things. First and Prior are off at bof, Next and Last at eof, so an empty
// table has none of the four. An open edit or insert swaps Insert, Delete, Edit and Refresh for
// Post and Cancel, but leaves the movement buttons as the position has them.
const EnablingCase enablingCases[] = {
    {"Inactive", 3, [](auto& d) { d.close(); }, {}},
    {"EmptyTable", 0, [](auto&) {}, {B::Insert, B::Refresh}},
    {"JustOpenedAtBof", 3, [](auto&) {}, {B::Next, B::Last, B::Insert, B::Delete, B::Edit, B::Refresh}},
    {"MiddleRow", 3, [](auto& d) { d.next(); },
        {B::First, B::Prior, B::Next, B::Last, B::Insert, B::Delete, B::Edit, B::Refresh}},
    {"AfterLastAtEof", 3, [](auto& d) { d.last(); }, {B::First, B::Prior, B::Insert, B::Delete, B::Edit, B::Refresh}},
    {"Editing", 3,
        [](auto& d) {
            // Leaves bof first, so that First and Prior belong to the expected set; editing
            // straight after opening would leave them off.
            d.next();
            d.edit();
        },
        {B::First, B::Prior, B::Next, B::Last, B::Post, B::Cancel}},
    {"Inserting", 3, [](auto& d) { d.insert(); }, {B::Next, B::Last, B::Post, B::Cancel}},
    {"InsertingIntoAnEmptyTable", 0, [](auto& d) { d.insert(); }, {B::Post, B::Cancel}},
    {"CancelledEdit", 3,
        [](auto& d) {
            // The dataset never left bof, so the buttons must return to exactly the set of
            // JustOpenedAtBof.
            d.edit();
            d.cancel();
        },
        {B::Next, B::Last, B::Insert, B::Delete, B::Edit, B::Refresh}},
    {"DeletedTheLastRow", 1, [](auto& d) { d.remove(); }, {B::Insert, B::Refresh}},
};

// DataControlsTest also serves the plain TEST_F cases, so the parameter is mixed in here and not
// in the fixture itself.
class NavigatorEnabling : public DataControlsTest, public ::testing::WithParamInterface<EnablingCase>
{ };

} // namespace

TEST_P(NavigatorEnabling, FollowsTheDatasetState)
{
    // Three rows, for instance, become TYPE0/M0, TYPE1/M1 and TYPE2/M2; with 0 the loop adds
    // nothing and the table stays empty.
    const EnablingCase& c = GetParam();
    for (int i = 0; i < c.rows; ++i)
        addComponent(QStringLiteral("TYPE%1").arg(i), QStringLiteral("M%1").arg(i));
    navigator(); // bound before the change, so the buttons must follow the signals
    c.setUp(table());
    for (NavigateButton button : allButtons)
        EXPECT_EQ(navigator().button(button)->isEnabled(), c.enabled.contains(button)) << buttonNames[int(button)];
}

// The generator puts the case's name in place of its index, as in
// States/NavigatorEnabling.FollowsTheDatasetState/Editing.
INSTANTIATE_TEST_SUITE_P(States, NavigatorEnabling, ::testing::ValuesIn(enablingCases),
    [](const auto& info) { return std::string(info.param.name); });

// ---- actions ----

namespace {

// One click: before prepares the dataset, the test clicks the button, check looks at the outcome.
// The test requires the button to be enabled after before, so that step has to open an edit for
// Post and Cancel and leave bof for First and Prior.
struct ActionCase
{
    // Not just the test's name: it is compared with the reported button, so it must be spelt as in
    // buttonNames.
    const char* name;
    NavigateButton button;
    // Takes the base fixture because NavigatorAction needs this struct as its parameter type and
    // so can only be defined after it.
    std::function<void(DataControlsTest&, dataset::Dataset&)> before;
    std::function<void(DataControlsTest&, dataset::Dataset&)> check;
};

class NavigatorAction : public DataControlsTest, public ::testing::WithParamInterface<ActionCase>
{
public:
    // The fixture's helpers, for the case table.
    int rows(const QString& where) { return count(where); }
    // The row goes in through the fixture and not through the dataset, which therefore has to read
    // again before it counts it.
    void addBehindItsBack(const QString& type) { addComponent(type, QStringLiteral("X")); }
};

// Gives the case lambdas the derived fixture back. The cast is unchecked; it holds because the
// action table is run by NavigatorAction's test alone, which passes itself.
NavigatorAction& self(DataControlsTest& test)
{
    return static_cast<NavigatorAction&>(test);
}

// Each case starts from rows A, B and C with A current. Record numbers count from 1: Prior after
// last() goes from 3 to 2, and Next from 1 to 2.
const ActionCase actionCases[] = {
    {"First", B::First, [](auto&, auto& d) { d.last(); }, [](auto&, auto& d) { EXPECT_EQ(d.recNo(), 1); }},
    {"Prior", B::Prior, [](auto&, auto& d) { d.last(); }, [](auto&, auto& d) { EXPECT_EQ(d.recNo(), 2); }},
    {"Next", B::Next, [](auto&, auto&) {}, [](auto&, auto& d) { EXPECT_EQ(d.recNo(), 2); }},
    {"Last", B::Last, [](auto&, auto&) {}, [](auto&, auto& d) { EXPECT_EQ(d.recNo(), 3); }},
    {"Insert", B::Insert, [](auto&, auto& d) { d.next(); },
        [](auto&, auto& d) {
            // next() made B current, at display row 1. The new row takes that place, and the three
            // stored rows plus the new one show as four; a row being inserted has no record
            // number, hence -1.
            EXPECT_EQ(d.state(), dataset::Dataset::State::Insert);
            EXPECT_EQ(d.recNo(), -1);
            EXPECT_EQ(d.currentDisplayRow(), 1); // at the place of the row that was current
            EXPECT_EQ(d.displayRowCount(), 4);
        }},
    {"Edit", B::Edit, [](auto&, auto& d) { d.next(); },
        [](auto&, auto& d) {
            // Still on B: opening the edit must not move the dataset.
            EXPECT_EQ(d.state(), dataset::Dataset::State::Edit);
            EXPECT_EQ(d.fieldByName(QStringLiteral("E_TYPE")).asString(), QStringLiteral("B"));
        }},
    {"Post", B::Post,
        [](auto&, auto& d) {
            // The edit is opened directly, not with the Edit button, so that Post is the only
            // click reported. The dataset is still on A, the row the check looks for.
            d.edit();
            d.fieldByName(QStringLiteral("E_FUNCTION")).setValue(QStringLiteral("posted"));
        },
        [](auto& t, auto& d) {
            // Leaving the Edit state alone would prove little, so the stored row is looked up as
            // well.
            EXPECT_EQ(d.state(), dataset::Dataset::State::Browse);
            EXPECT_EQ(self(t).rows(QStringLiteral("E_TYPE = 'A' AND E_FUNCTION = 'posted'")), 1);
        }},
    {"Cancel", B::Cancel,
        [](auto&, auto& d) {
            d.edit();
            d.fieldByName(QStringLiteral("E_FUNCTION")).setValue(QStringLiteral("dropped"));
        },
        [](auto& t, auto& d) {
            // The field was null before the edit, so cancelling must bring that back in the
            // dataset as well as keep the text out of the table.
            EXPECT_EQ(d.state(), dataset::Dataset::State::Browse);
            EXPECT_TRUE(d.fieldByName(QStringLiteral("E_FUNCTION")).isNull());
            EXPECT_EQ(self(t).rows(QStringLiteral("E_FUNCTION = 'dropped'")), 0);
        }},
    {"Refresh", B::Refresh,
        [](auto& t, auto& d) {
            // Off the first row, so that a refresh that lost its place and went back to the top
            // would show A instead of B.
            d.next();
            self(t).addBehindItsBack(QStringLiteral("Z-NEW"));
        },
        [](auto&, auto& d) {
            EXPECT_EQ(d.recordCount(), 4); // re-read
            EXPECT_EQ(d.fieldByName(QStringLiteral("E_TYPE")).asString(), QStringLiteral("B")); // same place
        }},
};

} // namespace

TEST_P(NavigatorAction, ClickCarriesOutTheActionThenReports)
{
    const ActionCase& c = GetParam();
    for (const char* type : {"A", "B", "C"})
        addComponent(QLatin1String(type), QStringLiteral("1"));
    // Bound before the case's preparation, for the same reason as in the enabling test.
    navigator();
    c.before(*this, table());
    // Connected after the preparation, so that whatever it caused is not counted.
    QSignalSpy clicked(&navigator(), &ui::DbNavigator::clicked);
    // Filled while the signal is being emitted, with the state's number, a slash and the record
    // number. For Next it must end in /2; a signal sent before the move would leave /1 here, and
    // the comparison with the final position below would fail.
    QString stateWhenReported;
    QObject::connect(&navigator(), &ui::DbNavigator::clicked, &navigator(), [&] {
        stateWhenReported = QString::number(int(table().state())) + QLatin1Char('/') + QString::number(table().recNo());
    });

    // A disabled button ignores clicks, so a wrong preparation stops here and does not show up as
    // a failed action.
    ASSERT_TRUE(navigator().button(c.button)->isEnabled());
    click(c.button);

    c.check(*this, table());
    // Exactly one report, and of the button that was clicked.
    EXPECT_EQ(clickedButtons(clicked), QStringList {QLatin1String(c.name)});
    // reported after the action, not before
    EXPECT_EQ(
        stateWhenReported, QString::number(int(table().state())) + QLatin1Char('/') + QString::number(table().recNo()));
    // A failing action shows its error as a message, so an empty list means that it went through.
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, NavigatorAction, ::testing::ValuesIn(actionCases),
    [](const auto& info) { return std::string(info.param.name); });

// Standing on the last row is not eof: that comes only when a move finds no further row. The same
// goes for the first row and bof, and the buttons follow these flags, not the row number.
TEST_F(DataControlsTest, NextOnTheLastRowGreysNextAndLast)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    addComponent(QStringLiteral("B"), QStringLiteral("2"));
    navigator();
    // Rows count from 0 here, so this is B, the last of the two. Next is still enabled because
    // nothing has tried to go past B yet.
    table().moveTo(1);
    ASSERT_TRUE(navigator().button(B::Next)->isEnabled());
    click(B::Next);
    EXPECT_TRUE(table().eof());
    EXPECT_FALSE(navigator().button(B::Next)->isEnabled());
    EXPECT_FALSE(navigator().button(B::Last)->isEnabled());
    EXPECT_TRUE(navigator().button(B::First)->isEnabled());
    // Goes from B to A without setting bof; only the second Prior, which finds nothing before A,
    // does that.
    click(B::Prior);
    EXPECT_TRUE(navigator().button(B::Prior)->isEnabled()); // on the first row, but not past it
    click(B::Prior);
    EXPECT_TRUE(table().bof());
    EXPECT_FALSE(navigator().button(B::Prior)->isEnabled());
}

// The clicked signal says that the button's action ran to its end, not that a record went, so a
// refused deletion is reported as well.
TEST_F(DataControlsTest, DeleteAsksFirstAndReportsEitherAnswer)
{
    for (const char* type : {"A", "B", "C"})
        addComponent(QLatin1String(type), QStringLiteral("1"));
    navigator();
    table().next();
    QSignalSpy clicked(&navigator(), &ui::DbNavigator::clicked);

    // The answer has to be queued before the click, since the question is asked during it.
    m_dialogs.confirmations = {false};
    click(NavigateButton::Delete);
    EXPECT_EQ(m_dialogs.questionsAsked, std::deque<QString> {QStringLiteral("Delete record?")});
    // The argument is a condition, and 1 holds for every row, so this counts the whole table.
    EXPECT_EQ(count(QStringLiteral("1")), 3);
    EXPECT_EQ(current("E_TYPE"), QStringLiteral("B"));
    EXPECT_EQ(clicked.count(), 1);

    m_dialogs.confirmations = {true};
    click(NavigateButton::Delete);
    // The questions add up over both clicks, as the spy's count does.
    EXPECT_EQ(m_dialogs.questionsAsked.size(), 2u);
    EXPECT_EQ(count(QStringLiteral("1")), 2);
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'B'")), 0);
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(clickedButtons(clicked), (QStringList {QStringLiteral("Delete"), QStringLiteral("Delete")}));
}

// The insert succeeds and the post fails, which shows that an error is told to the user and the
// failed button is not reported.
TEST_F(DataControlsTest, AFailedActionIsShownAndNotReported)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    // Must come after A is added, which the trigger would refuse too. Clicking Insert passes,
    // because it only opens a new row in the dataset; the database sees an INSERT when the row is
    // posted.
    connection().execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON Component BEGIN SELECT RAISE(ABORT, 'no new components'); END");
    navigator();
    QSignalSpy clicked(&navigator(), &ui::DbNavigator::clicked);
    click(NavigateButton::Insert);
    table().fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("B"));

    click(NavigateButton::Post);
    ASSERT_EQ(m_dialogs.messagesShown.size(), 1u);
    EXPECT_TRUE(m_dialogs.messagesShown.front().contains(QStringLiteral("no new components")))
        << m_dialogs.messagesShown.front().toStdString();
    // Post is missing from the reports, and the dataset stays in Insert with Post enabled, so that
    // what was entered is kept and can be posted again.
    EXPECT_EQ(clickedButtons(clicked), QStringList {QStringLiteral("Insert")});
    EXPECT_EQ(table().state(), dataset::Dataset::State::Insert);
    EXPECT_TRUE(navigator().button(NavigateButton::Post)->isEnabled());
}

TEST_F(DataControlsTest, PostTakesTheTextStillInTheGridCell)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    // The grid needs the focus before the insert, for the new row's cell is expected to have its
    // editor open right after the click.
    grid().setFocus();
    click(NavigateButton::Insert);
    QWidget* editor = grid().cellEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("BAV99")); // no Enter, no leaving the cell
    // The buttons take no focus, so the click does not make the cell editor lose it and commit.
    // The text reaches the dataset only if the navigator has the data source's controls write what
    // they hold before it posts.
    click(NavigateButton::Post);
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BAV99'")), 1);
    EXPECT_EQ(table().state(), dataset::Dataset::State::Browse);
}

TEST_F(DataControlsTest, VisibleButtonsShareTheWidthInTheirOrder)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    // Seven of the ten; Prior, Next and Refresh are left out from between and after them, so a gap
    // kept for a hidden button would shift the positions below.
    const QList<NavigateButton> shown {B::First, B::Last, B::Insert, B::Delete, B::Edit, B::Post, B::Cancel};
    navigator().setVisibleButtons(shown);
    // Lets pending layout and show events run before positions are read.
    QCoreApplication::processEvents();
    int left = 0;
    // The shown buttons must stand at 0, 46, 92 and so on up to 276, each starting where the one
    // before it ends.
    for (NavigateButton button : allButtons) {
        QAbstractButton* b = navigator().button(button);
        EXPECT_EQ(b->objectName(), QLatin1String(buttonNames[int(button)]));
        EXPECT_EQ(b->isVisible(), shown.contains(button)) << buttonNames[int(button)];
        if (!shown.contains(button))
            continue;
        EXPECT_EQ(b->x(), left) << buttonNames[int(button)];
        EXPECT_EQ(b->height(), 32);
        EXPECT_EQ(b->width(), 46); // 322 / 7
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        left += b->width();
    }
    // Seven times 46 fills the width with nothing left over at the right.
    EXPECT_EQ(left, 322);
}

TEST_F(DataControlsTest, NavigatorIsATabStopWorkedByArrowsAndSpace)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    addComponent(QStringLiteral("B"), QStringLiteral("2"));
    // Prior is hidden, so one step to the right of First has to reach Next.
    navigator().setVisibleButtons({B::First, B::Next, B::Last});
    EXPECT_EQ(navigator().focusPolicy(), Qt::TabFocus);
    QSignalSpy clicked(&navigator(), &ui::DbNavigator::clicked);
    QTest::keyClick(&navigator(), Qt::Key_Right); // First -> Next
    QTest::keyClick(&navigator(), Qt::Key_Space);
    EXPECT_EQ(current("E_TYPE"), QStringLiteral("B"));
    // The first Left goes from Next to First; the second has nowhere to go and must not wrap round
    // to Last.
    QTest::keyClick(&navigator(), Qt::Key_Left);
    QTest::keyClick(&navigator(), Qt::Key_Left); // stays on First
    QTest::keyClick(&navigator(), Qt::Key_Space);
    EXPECT_EQ(current("E_TYPE"), QStringLiteral("A"));
    QTest::keyClick(&navigator(), Qt::Key_Space); // First is greyed now: nothing happens
    EXPECT_EQ(clickedButtons(clicked), (QStringList {QStringLiteral("Next"), QStringLiteral("First")}));
}

TEST_F(DataControlsTest, HintsAreTooltipsOnlyWhenShown)
{
    // Filled from buttonNames, so that a hint's place in the list is the value of its button.
    QStringList hints;
    for (const char* name : buttonNames)
        hints << QStringLiteral("hint for %1").arg(QLatin1String(name));
    navigator().setHints(hints);
    for (NavigateButton button : allButtons)
        EXPECT_TRUE(navigator().button(button)->toolTip().isEmpty());
    navigator().setShowHints(true);
    for (NavigateButton button : allButtons)
        EXPECT_EQ(navigator().button(button)->toolTip(), hints[int(button)]);
    // Hiding must clear tooltips already set, not just keep new ones from being set.
    navigator().setShowHints(false);
    EXPECT_TRUE(navigator().button(NavigateButton::Post)->toolTip().isEmpty());
}

// A button shows a glyph only; what a screen reader says is its hint, shown as a tooltip or not.
TEST_F(DataControlsTest, EachButtonIsNamedByItsHintForScreenReaders)
{
    // A button without an accessible interface gives an empty name, which fails the comparison
    // where a null pointer would crash the test.
    auto name = [&](NavigateButton button) {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(navigator().button(button));
        return interface ? interface->text(QAccessible::Name) : QString();
    };
    // Before setHints() is called each button has a built-in hint.
    EXPECT_EQ(name(NavigateButton::First), QStringLiteral("First record"));
    EXPECT_EQ(name(NavigateButton::Refresh), QStringLiteral("Refresh data"));
    QStringList hints;
    for (const char* button : buttonNames)
        hints << QStringLiteral("hint for %1").arg(QLatin1String(button));
    // An empty entry falls back on that button's built-in hint, so Post must still be called "Post
    // edit" while the others take the new text.
    hints[int(NavigateButton::Post)].clear();
    navigator().setHints(hints);
    for (NavigateButton button : allButtons)
        EXPECT_EQ(name(button), button == NavigateButton::Post ? QStringLiteral("Post edit") : hints[int(button)])
            << buttonNames[int(button)];
    navigator().setShowHints(true);
    EXPECT_EQ(name(NavigateButton::Insert), QStringLiteral("hint for Insert"));
}

// The glyphs are drawn in the palette's button text, for a disabled button its disabled one, so
// that they show on a dark palette as on a light one.
TEST_F(DataControlsTest, GlyphsTakeTheButtonTextColourOfThePalette)
{
    // The enabled and disabled text colours differ within each palette, so that a glyph drawn in
    // the wrong one is noticed.
    const struct
    {
        const char* name;
        QColor button, text, disabledText;
    } palettes[] = {
        {"light", QColor(0xEF, 0xEF, 0xEF), QColor(0x00, 0x00, 0x00), QColor(0xA0, 0xA0, 0xA0)},
        {"dark", QColor(0x35, 0x35, 0x35), QColor(0xF0, 0xF0, 0xF0), QColor(0x80, 0x80, 0x80)},
    };
    navigator(); // no rows: Insert can be pressed, Delete cannot
    ASSERT_TRUE(navigator().button(NavigateButton::Insert)->isEnabled());
    ASSERT_FALSE(navigator().button(NavigateButton::Delete)->isEnabled());
    for (const auto& p : palettes) {
        SCOPED_TRACE(p.name);
        QPalette palette(p.button, p.button);
        // Sets the colour for all groups, the disabled one included, so the disabled colour has to
        // be set after it.
        palette.setColor(QPalette::ButtonText, p.text);
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, p.disabledText);
        // The same navigator takes both palettes in turn, so glyphs kept from the light one would
        // fail under the dark one.
        navigator().setPalette(palette);
        // the middle of the glyphs, a cross for Insert and a bar for Delete, is all ink
        auto middle = [&](NavigateButton which) {
            QAbstractButton* button = navigator().button(which);
            return button->grab().toImage().pixelColor(button->width() / 2, button->height() / 2);
        };
        EXPECT_EQ(middle(NavigateButton::Insert), p.text);
        EXPECT_EQ(middle(NavigateButton::Delete), p.disabledText);
    }
}

// The grid is in another window, so its pending text can be found only through the data source
// that it shares with the navigator, not through the focus or the navigator's own window.
TEST_F(DataControlsTest, NavigatorHasEveryControlOfItsDataSourceWriteItsTextWhereverItIs)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    navigator();
    // A grid in a window of its own, bound to the same data source.
    QWidget elsewhere;
    elsewhere.resize(400, 200);
    // Owned by the window, which is a local, so the grid goes when the test ends.
    auto* grid = new ui::DbGrid(&elsewhere);
    grid->setGeometry(0, 0, 400, 200);
    grid->setColumns({{QStringLiteral("E_TYPE"), {}, 0, {}},
        {QStringLiteral("E_PACKAGE"), {}, 72, {QStringLiteral("SOT-23"), QStringLiteral("SUPERLONGPACKAGE")}}});
    grid->setDataSource(&source());
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    QSignalSpy clicked(&navigator(), &ui::DbNavigator::clicked);

    click(NavigateButton::Insert);
    table().fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("B"));
    // E_PACKAGE, whose pick list makes its cell editor a combo box.
    grid->setCurrentColumn(1);
    auto* package = qobject_cast<QComboBox*>(grid->cellEditor());
    ASSERT_NE(package, nullptr);
    package->showPopup();
    QAbstractItemView* list = package->view();
    // Index 1 is the second entry, SUPERLONGPACKAGE. It is picked with the mouse and stays in the
    // combo box, not yet written to the field.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    ASSERT_EQ(package->currentText(), QStringLiteral("SUPERLONGPACKAGE"));

    // The name is too long for the column: the post is refused, once, and nothing is written.
    click(NavigateButton::Post);
    ASSERT_EQ(m_dialogs.messagesShown.size(), 1u);
    EXPECT_EQ(table().state(), dataset::Dataset::State::Insert);
    EXPECT_EQ(clickedButtons(clicked), QStringList {QStringLiteral("Insert")});
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'B'")), 0);

    // Selects the whole text, so that the typing replaces the long name and does not add to it.
    QTest::keyClick(package->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(package->lineEdit(), QStringLiteral("SOT-89"));
    click(NavigateButton::Post);
    // Still the one message from the first attempt: the second post raised none.
    EXPECT_EQ(m_dialogs.messagesShown.size(), 1u);
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'B' AND E_PACKAGE = 'SOT-89'")), 1);
    EXPECT_EQ(clickedButtons(clicked), (QStringList {QStringLiteral("Insert"), QStringLiteral("Post")}));
}

// Neither a destroyed control nor one moved to another source may be asked to write when the first
// source posts.
TEST_F(DataControlsTest, AControlThatGoesLeavesItsDataSource)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    navigator();
    click(NavigateButton::Edit);
    {
        // The grid is destroyed at the end of this block with a typed B still in its editor. The
        // post must not call on it, and its text is lost with it, so the row is still A
        // afterwards.
        ui::DbGrid gone;
        gone.setDataSource(&source());
        gone.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gone));
        gone.setFocus();
        QTest::keyClicks(gone.cellEditor(), QStringLiteral("B"));
    }
    ui::DbMemo moved;
    moved.setDataField(QStringLiteral("E_DESCRIPTION"));
    moved.setDataSource(&source());
    // Declared after the memo and so destroyed before it: the memo also has to outlive its data
    // source.
    dataset::DataSource other;
    moved.setDataSource(&other);

    click(NavigateButton::Post);
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
    EXPECT_EQ(table().state(), dataset::Dataset::State::Browse);
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'A'")), 1);
}
