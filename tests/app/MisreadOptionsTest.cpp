#include "WindowFixture.h"
#include "catalogue/search/MisreadMatcher.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>

using namespace korvane;
using korvane::testing::WindowTest;

namespace {

// The search box's context menu, opened as a right click opens it.
QMenu* openSearchMenu(QLineEdit& box)
{
    const QPoint inside = box.rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, box.mapToGlobal(inside));
    QApplication::sendEvent(&box, &event);
    QMenu* menu = nullptr;
    [&] { QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr); }();
    return menu;
}

QAction* entry(QMenu& menu, const char* text)
{
    for (QAction* action : menu.actions())
        if (action->text() == QString::fromUtf8(text))
            return action;
    return nullptr;
}

} // namespace

// The misread options in the window, on SQLite (answered from the snapshot) and on PostgreSQL
// (by the engine).
class MisreadOptionsTest : public korvane::testing::OnEachEngine<WindowTest>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Each case starts with neither option, whatever an earlier case of this process chose.
        QSettings().remove(QStringLiteral("EditTypeSearch"));
    }

    // The grid's rows as "TYPE group", in the order it shows them.
    QStringList shownRows()
    {
        dataset::QueryDataset& query = *m_window->objects().ADOQuery1;
        EXPECT_EQ(m_window->objects().DataSource1->dataSet(), &query);
        QStringList rows;
        for (int row = 0; row < query.displayRowCount(); ++row)
            rows << query.displayValue(row, 0).toString() + QLatin1Char(' ')
                        + search::matchGroupName(dataset::QueryDataset::matchGroup(query.rows()[std::size_t(row)]));
        return rows;
    }

    void typeCode(const QString& text)
    {
        ui().RadioButton2->setChecked(true);
        ui().EditTypeSearch->setFocus();
        ui().EditTypeSearch->setText(text);
    }

    void addRows()
    {
        for (const auto& [type, marking] :
            {std::pair {"Z01", "X1A"}, {"A01", "1A"}, {"A02", "IA"}, {"B01", "6W"}, {"B02", "M9"}, {"B03", "GW"}})
            addComponent(QString::fromLatin1(type), QString::fromLatin1(marking));
    }
};
KORVANE_ON_EACH_ENGINE(MisreadOptionsTest);

// The search box's context menu is Qt's own with two checkable entries after it; an entry
// checked there makes Enter search with its option, exact rows first, then similar, then rotated,
// each in type order. The statement the query shows stays the plain search's.
TEST_P(MisreadOptionsTest, ContextMenuEntriesChooseTheOptionsOfEverySearch)
{
    addRows();
    auto& window = openWindow();
    QLineEdit& box = *ui().EditTypeSearch;
    typeCode(QStringLiteral("1A"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(shownRows(), (QStringList {"A01 exact", "Z01 exact"}));

    QMenu* menu = openSearchMenu(box);
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 4);
    // Qt's own entries come first, as the box would have them without ours.
    QStringList own;
    for (QAction* action : actions)
        own << action->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(own.contains(QCoreApplication::translate("QLineEdit", "&Copy"))
                && own.contains(QCoreApplication::translate("QLineEdit", "Select All")))
        << own.join(QLatin1Char('|')).toStdString();
    QAction* similar = entry(*menu, "相似字符");
    QAction* rotated = entry(*menu, "倒置读法");
    ASSERT_TRUE(similar && rotated);
    EXPECT_EQ(actions[actions.size() - 2], similar);
    EXPECT_EQ(actions.back(), rotated);
    EXPECT_TRUE(actions[actions.size() - 3]->isSeparator());
    EXPECT_TRUE(similar->isCheckable() && rotated->isCheckable());
    EXPECT_FALSE(similar->isChecked() || rotated->isChecked());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(similar).center());
    EXPECT_TRUE(similar->isChecked());
    EXPECT_FALSE(rotated->isChecked());
    QTRY_VERIFY(!QApplication::activePopupWidget());

    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(shownRows(), (QStringList {"A01 exact", "Z01 exact", "A02 similar"}));
    EXPECT_EQ(window.objects().ADOQuery1->sql(), QStringLiteral("Select * From component where E_MARKING Like'%1A%'"));
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：3条"));

    menu = openSearchMenu(box);
    ASSERT_TRUE(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry(*menu, "倒置读法")).center());
    QTRY_VERIFY(!QApplication::activePopupWidget());
    typeCode(QStringLiteral("6W"));
    QTest::mouseClick(ui().ButtonSearch, Qt::LeftButton);
    EXPECT_EQ(shownRows(), (QStringList {"B01 exact", "B03 similar", "B02 rotated"}));
}

// Ctrl+Enter in the search box searches with both options this once: the entries stay as they
// were, and Enter after it searches with them again.
TEST_P(MisreadOptionsTest, CtrlEnterSearchesWithBothOptionsOnce)
{
    addRows();
    openWindow();
    QLineEdit& box = *ui().EditTypeSearch;
    typeCode(QStringLiteral("6W"));
    QTest::keyClick(&box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(shownRows(), (QStringList {"B01 exact", "B03 similar", "B02 rotated"}));
    EXPECT_FALSE(ui().ActionSimilarCharacters->isChecked() || ui().ActionRotatedReading->isChecked());
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(shownRows(), QStringList {"B01 exact"});
    // The keypad's Enter alike; one space still does nothing.
    QTest::keyClick(&box, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(shownRows(), (QStringList {"B01 exact", "B03 similar", "B02 rotated"}));
    typeCode(QStringLiteral(" "));
    QTest::keyClick(&box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(shownRows(), (QStringList {"B01 exact", "B03 similar", "B02 rotated"}));
}

// What the entries were when the window closed is what they are in the next window.
TEST_P(MisreadOptionsTest, TheOptionsAreRememberedBetweenRuns)
{
    addRows();
    openWindow();
    QMenu* menu = openSearchMenu(*ui().EditTypeSearch);
    ASSERT_TRUE(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry(*menu, "倒置读法")).center());
    QTRY_VERIFY(!QApplication::activePopupWidget());
    m_window->close();
    m_window.reset();

    openWindow();
    EXPECT_FALSE(ui().ActionSimilarCharacters->isChecked());
    EXPECT_TRUE(ui().ActionRotatedReading->isChecked());
    menu = openSearchMenu(*ui().EditTypeSearch);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(entry(*menu, "倒置读法")->isChecked());
    EXPECT_FALSE(entry(*menu, "相似字符")->isChecked());
    menu->close();
    typeCode(QStringLiteral("M9"));
    QTest::keyClick(ui().EditTypeSearch, Qt::Key_Return);
    EXPECT_EQ(shownRows(), (QStringList {"B02 exact", "B01 rotated"}));
}
