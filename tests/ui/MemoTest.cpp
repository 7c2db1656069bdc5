/*
 * Drives the description memo by simulated keys and by dataset calls, then compares three places
 * the text can be: the memo, the current row's field and the stored rows. Typing changes the row
 * only if the memo is not read-only and the dataset is in an edit or can start one by auto-edit.
 * Tests that expect typing to work therefore clear the read-only flag first, then click Edit or
 * Insert or turn auto-edit on. Text reaches the field while the edit is open and is counted among
 * the rows after Post.
 */
#include "DataControlsFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

using namespace korvane;
using korvane::testing::DataControlsTest;
using State = korvane::dataset::Dataset::State;
using korvane::ui::NavigateButton;

TEST_F(DataControlsTest, MemoShowsTheDescriptionOfTheCurrentRow)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"), {}, {}, QStringLiteral("first"));
    addComponent(QStringLiteral("B"), QStringLiteral("2"), {}, {}, QStringLiteral("second"));
    ui::DbMemo& m = memo();
    EXPECT_EQ(m.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(m.toPlainText(), QStringLiteral("first"));
    table().next();
    EXPECT_EQ(m.toPlainText(), QStringLiteral("second"));
    // A new row has no description yet, so the memo goes blank; cancelling returns to row B and
    // its text.
    table().insert();
    EXPECT_EQ(m.toPlainText(), QString());
    table().cancel();
    EXPECT_EQ(m.toPlainText(), QStringLiteral("second"));
    table().edit();
    // The row stays the same here, so the memo has to follow changes of the field's value as well
    // as moves between rows.
    table().fieldByName(QStringLiteral("E_DESCRIPTION")).setValue(QStringLiteral("set by code"));
    EXPECT_EQ(m.toPlainText(), QStringLiteral("set by code"));
    table().cancel();
    EXPECT_EQ(m.toPlainText(), QStringLiteral("second"));
    table().close();
    EXPECT_EQ(m.toPlainText(), QString());
}

TEST_F(DataControlsTest, MemoRefusesTypingWhileNoEditCanStart)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"), {}, {}, QStringLiteral("NPN"));
    ui::DbMemo& m = memo();
    // With the flag cleared, a refusal can only come from the dataset, which stays in Browse as
    // nothing here starts an edit.
    m.setReadOnly(false);
    m.setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"a letter", Qt::Key_X, {}},
        {"Backspace", Qt::Key_Backspace, {}},
        {"Delete", Qt::Key_Delete, {}},
        {"Enter", Qt::Key_Return, {}},
        {"paste", Qt::Key_V, Qt::ControlModifier},
        {"cut", Qt::Key_X, Qt::ControlModifier},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        QTest::keyClick(&m, Qt::Key_End, Qt::ControlModifier);
        // Shift+Home from the end selects all of "NPN", so any key let through would show: x would
        // leave "x", paste "pasted", and Backspace or cut nothing.
        QTest::keyClick(&m, Qt::Key_Home, Qt::ShiftModifier); // a selection for cut
        QTest::keyClick(&m, k.key, k.modifiers);
        EXPECT_EQ(m.toPlainText(), QStringLiteral("NPN"));
        EXPECT_EQ(table().state(), State::Browse);
    }
    EXPECT_EQ(count(QStringLiteral("E_DESCRIPTION = 'NPN'")), 1);
}

TEST_F(DataControlsTest, MemoTextIsPostedAfterAnEdit)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"), {}, {}, QStringLiteral("NPN"));
    ui::DbMemo& m = memo();
    m.setReadOnly(false);
    click(NavigateButton::Edit);
    m.setFocus();
    QTest::keyClick(&m, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&m, QStringLiteral(" transistor"));
    EXPECT_EQ(m.toPlainText(), QStringLiteral("NPN transistor"));
    // The field has the typed text before Post is clicked.
    EXPECT_EQ(current("E_DESCRIPTION"), QStringLiteral("NPN transistor"));
    click(NavigateButton::Post);
    EXPECT_EQ(table().state(), State::Browse);
    EXPECT_EQ(count(QStringLiteral("E_DESCRIPTION = 'NPN transistor'")), 1);
}

TEST_F(DataControlsTest, MemoTextGoesWithANewRow)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    ui::DbMemo& m = memo();
    m.setReadOnly(false);
    grid().setFocus();
    click(NavigateButton::Insert);
    QTest::keyClicks(grid().cellEditor(), QStringLiteral("BAV99"));
    m.setFocus(); // leaving the cell writes it
    QTest::keyClicks(&m, QStringLiteral("dual diode"));
    click(NavigateButton::Post);
    // Both conditions must match one row, so the cell's text and the memo's were posted together.
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BAV99' AND E_DESCRIPTION = 'dual diode'")), 1);
}

TEST_F(DataControlsTest, MemoStartsTheEditItselfWhenAutoEditIsOn)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"), {}, {}, QStringLiteral("NPN"));
    source().setAutoEdit(true);
    ui::DbMemo& m = memo();
    m.setReadOnly(false);
    QTest::keyClick(&m, Qt::Key_End, Qt::ControlModifier);
    // No Edit click comes first: this key both opens the edit and adds its letter, making "NPNx".
    QTest::keyClick(&m, Qt::Key_X);
    EXPECT_EQ(table().state(), State::Edit);
    EXPECT_EQ(current("E_DESCRIPTION"), QStringLiteral("NPNx"));
}

TEST_F(DataControlsTest, MemoReadOnlyFlagWinsOverAnEdit)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"), {}, {}, QStringLiteral("NPN"));
    ui::DbMemo& m = memo();
    m.setReadOnly(true);
    click(NavigateButton::Edit);
    QTest::keyClicks(&m, QStringLiteral("xyz"));
    EXPECT_EQ(m.toPlainText(), QStringLiteral("NPN"));
    // The dataset was put into an edit, yet the refused keys leave it unmodified.
    EXPECT_FALSE(table().modified());
}
