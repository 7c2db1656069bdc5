/*
 * Drives the application's main window from outside, with synthetic key and mouse events, and
 * checks what its widgets, datasets and database hold afterwards. Rows a test needs are mostly
 * written to the catalogue first, then openWindow builds the window over them, and ui(), panel()
 * and window.objects() give access to the result. Dialogs go to the scripted m_dialogs, which
 * supplies answers and records texts; tests that need a real message box switch the script off
 * with setScript(nullptr) and answer the box from a timer. The closing tests share a subclass of
 * the fixture that starts with one component and one package and adds helpers for leaving a
 * half-finished edit behind.
 */
#include "WindowFixture.h"
#include "core/Error.h"
#include "ui/DbGrid.h"
#include "ui/DbMemo.h"
#include "ui/DbNavigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <map>
#include <vector>

using namespace korvane;
using korvane::testing::WindowTest;

TEST_F(WindowTest, LayoutPlacesEveryControl)
{
    auto& window = openWindow();
    EXPECT_EQ(window.size(), QSize(738, 505));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Korvane"));
    EXPECT_FALSE(window.windowIcon().isNull());

    // QWidget::geometry is relative to the parent widget, so controls on different pages may have
    // overlapping rectangles here, as DBNavigator1 and DBNavigator2 do. Moving a control to
    // another parent changes its expected numbers even if it stays put on the screen.
    struct Place
    {
        const char* name;
        QRect geometry;
    };
    const Place places[] = {
        {"PageControl1", {0, 0, 738, 486}},
        {"EditTypeSearch", {20, 16, 168, 27}},
        {"RadioButton1", {200, 16, 72, 27}},
        {"RadioButton2", {260, 16, 72, 27}},
        {"ButtonSearch", {360, 16, 88, 27}},
        {"ButtonBrowse", {480, 16, 88, 27}},
        {"DBNavigator1", {0, 54, 322, 32}},
        {"DBGrid1", {0, 86, 730, 214}},
        {"DBMemoDescription", {0, 302, 360, 152}},
        {"ImageFootprint", {380, 320, 160, 120}},
        {"DBNavigator2", {0, 40, 430, 49}},
        {"DBGrid2", {0, 96, 257, 321}},
        {"Image1", {272, 128, 320, 240}},
        {"Button1", {600, 48, 100, 42}},
        {"Button2", {600, 128, 100, 42}},
        {"Button4", {600, 208, 100, 42}},
        {"Button3", {600, 288, 100, 42}},
        {"Button5", {600, 368, 100, 42}},
        {"MemoHelp", {16, 24, 360, 360}},
        {"GroupBoxData", {480, 24, 176, 160}},
        {"ButtonImportData", {12, 24, 72, 25}},
        {"ButtonExportData", {92, 24, 72, 25}},
        {"ButtonClearData", {12, 64, 72, 25}},
        {"ProgressBar1", {6, 128, 164, 25}},
        {"StatusBar", {0, 485, 738, 20}},
    };
    for (const Place& place : places) {
        auto* widget = window.findChild<QWidget*>(QString::fromLatin1(place.name));
        // ASSERT rather than EXPECT, because the next line dereferences the pointer.
        ASSERT_NE(widget, nullptr) << place.name;
        EXPECT_EQ(widget->geometry(), place.geometry) << place.name;
    }

    struct Text
    {
        const char* name;
        const char* text;
        const char* hint;
    };
    // QAbstractButton::text keeps the ampersand that marks the shortcut letter, so the expected
    // captions contain it too. The strings are decoded as UTF-8.
    const Text texts[] = {
        {"RadioButton1", "型号", ""},
        {"RadioButton2", "代码", ""},
        {"ButtonSearch", "查找(&F)", ""},
        {"ButtonBrowse", "浏览(&A)", "浏览全部器件"},
        {"Button1", "载入图片", ""},
        {"Button2", "存入IMAGE", ""},
        {"Button3", "读出IMAGE", ""},
        {"Button4", "存入OUTLINE", ""},
        {"Button5", "读出OUTLINE", ""},
        {"ButtonImportData", "导入...", "从指定文件导入数据"},
        {"ButtonExportData", "导出...", "导出数据到文件"},
        {"ButtonClearData", "全部删除", ""},
    };
    for (const Text& text : texts) {
        auto* button = window.findChild<QAbstractButton*>(QString::fromLatin1(text.name));
        ASSERT_NE(button, nullptr) << text.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(text.text)) << text.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(text.hint)) << text.name;
    }
    EXPECT_EQ(ui().EditTypeSearch->toolTip(), QStringLiteral("在这里输入你想查找的器件型号或代码"));
    EXPECT_TRUE(ui().RadioButton1->isChecked());
    EXPECT_EQ(ui().GroupBoxData->title(), QStringLiteral("数据维护"));
    EXPECT_EQ(ui().MemoHelp->toPlainText(), QStringLiteral("KTZ使用说明\n\n这么简单的东东就不用我多说了吧 ^_^"));
    EXPECT_TRUE(ui().MemoHelp->isReadOnly());
    EXPECT_EQ(ui().MemoHelp->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(ui().DBMemoDescription->isReadOnly());
    EXPECT_TRUE(ui().LabelProcess->text().isEmpty());
    EXPECT_EQ(ui().ProgressBar1->value(), 0);
    EXPECT_EQ(ui().ProgressBar1->maximum(), 100);
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetCode);
    EXPECT_EQ(ui().EditTypeSearch->font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(ui().EditTypeSearch->font().bold());
    EXPECT_EQ(ui().PageControl1->font().family(), QStringLiteral("宋体"));

    // Only the lookup and the system page show a tab.
    QStringList tabs;
    // Hidden tabs still count as pages, so each index is asked for its visibility. The package
    // page, TabSheet2, is one that stays out of this list.
    for (int i = 0; i < ui().PageControl1->count(); ++i)
        if (ui().PageControl1->isTabVisible(i))
            tabs << ui().PageControl1->tabText(i);
    EXPECT_EQ(tabs, (QStringList {QStringLiteral("贴片器件型号代码对照查询"), QStringLiteral("系统")}));

    // Each panel must start where the nominal widths before it end: 0, 128, 260, 360 and 426. The
    // start is compared exactly, while the label's own width may differ by up to 2 pixels.
    const int widths[] = {128, 132, 100, 66, 200};
    int left = 0;
    for (int i = 0; i < 5; ++i) {
        auto* label = window.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i));
        EXPECT_EQ(label->x(), left) << i;
        EXPECT_NEAR(label->width(), widths[i], 2) << i;
        left += widths[i];
    }
    EXPECT_EQ(panel(3), QStringLiteral("2007.10.17"));
    EXPECT_FALSE(panel(4).isEmpty());
}

TEST_F(WindowTest, GridColumnsAndNavigatorHints)
{
    auto& window = openWindow();
    const auto columns = ui().DBGrid1->columns();
    ASSERT_EQ(columns.size(), 4);
    const char* fields[] = {"E_TYPE", "E_MARKING", "E_PACKAGE", "E_FUNCTION"};
    const char* titles[] = {"器件型号", "代码", "封装", "功能描述"};
    // A width of -1 means that no exact number is expected. The first column is instead required,
    // after the loop, to be wider than 72.
    const int widths[] = {-1, 72, 72, 384};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(columns[i].fieldName, QString::fromLatin1(fields[i]));
        EXPECT_EQ(columns[i].title, QString::fromUtf8(titles[i]));
        if (widths[i] > 0) {
            EXPECT_EQ(columns[i].width, widths[i]);
        }
    }
    EXPECT_GT(columns[0].width, 72);
    const auto packageColumns = ui().DBGrid2->columns();
    ASSERT_EQ(packageColumns.size(), 3);
    const char* packageFields[] = {"PACKAGE", "IMAGE", "OUTLINE"};
    const int packageWidths[] = {80, 64, 72};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(packageColumns[i].fieldName, QString::fromLatin1(packageFields[i]));
        EXPECT_EQ(packageColumns[i].title, QString::fromLatin1(packageFields[i]));
        EXPECT_EQ(packageColumns[i].width, packageWidths[i]);
    }
    // The titles have to follow the page control's font in both grids, whatever font the cells
    // use.
    for (ui::DbGrid* grid : {ui().DBGrid1, ui().DBGrid2})
        EXPECT_EQ(grid->titleFont(), ui().PageControl1->font()) << grid->objectName().toStdString();

    // The lookup page's controls show the lookup's data source, the package page's the package table's.
    const auto& objects = window.objects();
    // These compare object identity, not content. A search later exchanges the dataset behind
    // DataSource1, and the controls follow because they stay attached to this same source.
    EXPECT_EQ(ui().DBGrid1->dataSource(), objects.DataSource1.get());
    EXPECT_EQ(ui().DBNavigator1->dataSource(), objects.DataSource1.get());
    EXPECT_EQ(ui().DBMemoDescription->dataSource(), objects.DataSource1.get());
    EXPECT_EQ(ui().DBMemoDescription->dataField(), QStringLiteral("E_DESCRIPTION"));
    EXPECT_EQ(ui().DBGrid2->dataSource(), objects.DataSource2.get());
    EXPECT_EQ(ui().DBNavigator2->dataSource(), objects.DataSource2.get());
    EXPECT_TRUE(ui().DBNavigator1->showHints());
    EXPECT_FALSE(ui().DBNavigator2->showHints());

    using ui::NavigateButton;
    // The visible column describes DBNavigator1 alone; DBNavigator2 has to show all ten buttons.
    const struct
    {
        NavigateButton button;
        bool visible;
        const char* hint;
    } buttons[] = {
        {NavigateButton::First, true, "第一条记录"},
        {NavigateButton::Prior, false, "上一条记录"},
        {NavigateButton::Next, false, "下一条记录"},
        {NavigateButton::Last, true, "最后一条记录"},
        {NavigateButton::Insert, true, "插入记录"},
        {NavigateButton::Delete, true, "删除记录"},
        {NavigateButton::Edit, true, "编辑记录"},
        {NavigateButton::Post, true, "保存修改"},
        {NavigateButton::Cancel, true, "取消修改"},
        {NavigateButton::Refresh, false, "刷新数据"},
    };
    for (const auto& b : buttons) {
        QWidget* button = ui().DBNavigator1->button(b.button);
        // isVisibleTo asks whether the button would show if the navigator did. Plain isVisible
        // would be false for each button of DBNavigator2, whose page is not the current one.
        EXPECT_EQ(button->isVisibleTo(ui().DBNavigator1), b.visible) << int(b.button);
        // The hints of the three hidden buttons stand in the table but are not compared.
        if (b.visible) {
            EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint)) << int(b.button);
        }
        EXPECT_TRUE(ui().DBNavigator2->button(b.button)->isVisibleTo(ui().DBNavigator2)) << int(b.button);
    }
}

TEST_F(WindowTest, TabOrderFollowsTheLayout)
{
    openWindow();
    // Names in the order in which Tab should first reach them; the radio buttons come last
    // although they sit at the top of the page.
    const QStringList expected {"EditTypeSearch", "ButtonSearch", "ButtonBrowse", "DBGrid1", "DBMemoDescription",
        "DBNavigator1", "RadioButton1", "RadioButton2"};
    QStringList seen;
    QWidget* w = ui().EditTypeSearch;
    // A chain that ends stops the walk short of what is expected.
    for (int i = 0; w && i < 400 && seen.size() < expected.size(); ++i) {
        // The focus chain also runs through inner widgets, such as the single buttons of a
        // navigator. Climbing to the nearest ancestor named in the expected list credits them to
        // their control; a widget with no such ancestor leaves owner null and is passed over.
        QWidget* owner = w;
        while (owner && !expected.contains(owner->objectName()))
            owner = owner->parentWidget();
        // A control is noted at its first appearance only, so the many inner widgets of
        // DBNavigator1 add one entry.
        if (owner && (seen.isEmpty() || seen.last() != owner->objectName()) && !seen.contains(owner->objectName()))
            seen << owner->objectName();
        // Qt's focus chain is circular, so a control that is missing from it would keep the walk
        // going round; the limit of 400 steps ends it.
        w = w->nextInFocusChain();
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(WindowTest, EveryChineseTextHasGlyphs)
{
    openWindow();
    // Characters drawn from the captions of the window. Each lies in the Basic Multilingual Plane,
    // so one QChar is one whole code point and can be passed to inFontUcs4 as it is.
    const QString texts
        = QStringLiteral("贴片器件型号代码对照查询封装系统数据维护导入导出全部删除记录总数当前第条功能描述浏览查找")
          + QStringLiteral("这么简单的东东就不用我多说了吧使用说明载入图片存入读出");
    // Three widgets are probed because each may carry a font of its own, and a glyph found in one
    // font says nothing about another.
    for (QWidget* widget : {static_cast<QWidget*>(ui().PageControl1), static_cast<QWidget*>(ui().StatusPanel0),
             static_cast<QWidget*>(ui().MemoHelp)}) {
        const QFontMetrics metrics(widget->font());
        for (const QChar c : texts)
            EXPECT_TRUE(metrics.inFontUcs4(c.unicode()))
                << widget->objectName().toStdString() << " has no glyph for U+" << std::hex << int(c.unicode());
    }
}

TEST_F(WindowTest, PickListTakesPackageNamesInOrder)
{
    // Added out of order on purpose: the list must come back sorted as SC-70, SOT-23, SOT-89, not
    // in the order of insertion.
    addPackage(QStringLiteral("SOT-89"));
    addPackage(QStringLiteral("SC-70"));
    addPackage(QStringLiteral("SOT-23"));
    openWindow();
    EXPECT_EQ(ui().DBGrid1->column(2).pickList, (QStringList {"SC-70", "SOT-23", "SOT-89"}));
}

TEST_F(WindowTest, PickListStopsAtTheFirstEmptyName)
{
    addPackage(QStringLiteral("SOT-23"));
    addPackage(QString());
    openWindow();
    // The empty name sorts ahead of SOT-23, so filling stops before a single name is taken,
    // although the empty one was added last. Column 2 is the package column.
    EXPECT_TRUE(ui().DBGrid1->column(2).pickList.isEmpty());
}

TEST_F(WindowTest, VersionComesFromTheBlockInTheExecutable)
{
    openWindow();
    EXPECT_EQ(panel(2), QStringLiteral("Ver: 0.3.0.57"));
}

TEST_F(WindowTest, ExecutableWithoutVersionBlockShowsVerAlone)
{
    // Three ways to have no version block: a program that lacks one, a path where no file is
    // expected, and a text file. In each case the window must still open, with the prefix and its
    // trailing space left in the panel.
    for (const QString& executable : {QStringLiteral("/bin/sh"), m_catalogue.filePath(QStringLiteral("missing")),
             QStringLiteral(KORVANE_SOURCE_DIR "/README.md")}) {
        openWindow(executable);
        EXPECT_EQ(panel(2), QStringLiteral("Ver: ")) << executable.toStdString();
    }
}

TEST_F(WindowTest, EscapeClosesFromAnyControl)
{
    for (const char* name : {"DBGrid1", "EditTypeSearch", "ButtonBrowse"}) {
        // Reopened for each control, since the Escape of the previous turn has closed the window.
        auto& window = openWindow();
        auto* control = window.findChild<QWidget*>(QString::fromLatin1(name));
        control->setFocus();
        // The key goes to the control and not to the window, so this also fails if a control such
        // as the grid or the edit box keeps Escape for itself.
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible()) << name;
    }
}

TEST_F(WindowTest, SearchBoxTakesTwentyCharactersAndEnterSearches)
{
    addComponent(QStringLiteral("MMBT3904"), QStringLiteral("1AM"));
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    auto& window = openWindow();
    ui().EditTypeSearch->setFocus();
    // Twenty-one letters are typed and the box keeps twenty, so the final U is lost.
    QTest::keyClicks(ui().EditTypeSearch, QStringLiteral("ABCDEFGHIJKLMNOPQRSTU"));
    EXPECT_EQ(ui().EditTypeSearch->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));

    // setText replaces the full box; keys typed now would be refused by the length limit.
    ui().EditTypeSearch->setText(QStringLiteral("3904"));
    QTest::keyClick(ui().EditTypeSearch, Qt::Key_Return);
    // Enter has run the search: DataSource1 now shows the query's dataset, and one of the two
    // components contains 3904.
    EXPECT_EQ(window.objects().DataSource1->dataSet(), window.objects().ADOQuery1.get());
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：1条"));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowTest, ErrorInAHandlerIsReportedAndTheProgramGoesOn)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    // The component names this package, so showing the first record loads the picture, and these
    // bytes do not form a bitmap. The error therefore arises while the window is being opened.
    addPackage(QStringLiteral("SOT-23"), QByteArray("GIF89a not a bitmap"));
    auto& window = openWindow();
    EXPECT_EQ(m_dialogs.messagesShown, std::deque<QString> {QStringLiteral("Bitmap image is not valid")});
    EXPECT_EQ(m_dialogs.messageKinds, std::deque<ui::MessageKind> {ui::MessageKind::Error});
    // The failing handler stopped after the counters; the window is still there and answers.
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：1条"));
    // Cleared so that the size checked below counts the click on its own. Browsing shows the same
    // record again and must report exactly one further error.
    m_dialogs.messagesShown.clear();
    QTest::mouseClick(ui().ButtonBrowse, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.messagesShown.size(), 1u);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowTest, RealMessageBoxShowsTheErrorText)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    addPackage(QStringLiteral("SOT-23"), QByteArray("not a bitmap"));
    openWindow();
    // The script is switched off after opening, because opening already reports the bad picture; a
    // real modal box at that point would wait with nobody to answer it.
    ui::Dialogs::setScript(nullptr);
    QString shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Must be queued before the click: the box runs its own event loop inside mouseClick, and the
    // timer fires there. Capturing locals by reference works because mouseClick does not return
    // until the box has been accepted.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        icon = box->icon();
        box->accept();
    });
    QTest::mouseClick(ui().ButtonBrowse, Qt::LeftButton);
    EXPECT_EQ(shown, QStringLiteral("Bitmap image is not valid"));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(WindowTest, RealMessageBoxShowsTheIconOfItsKind)
{
    auto& window = openWindow();
    ui::Dialogs::setScript(nullptr);
    const std::pair<ui::MessageKind, QMessageBox::Icon> kinds[] = {
        {ui::MessageKind::Error, QMessageBox::Critical},
        {ui::MessageKind::Information, QMessageBox::Information},
    };
    // Each turn queues its own answer before calling message, which blocks until the box is
    // closed. The text does not matter here, just the icon chosen for the kind.
    for (const auto& [kind, expected] : kinds) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            box->accept();
        });
        ui::Dialogs::message(&window, QStringLiteral("文字"), kind);
        EXPECT_EQ(icon, expected) << int(kind);
    }
}

TEST_F(WindowTest, ForeignCatalogueFileIsRefused)
{
    QFile file(dbPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a database at all");
    // Closing flushes the bytes to disk, so the window finds a file that is present but is no
    // database, rather than an empty one.
    file.close();
    app::TMainForm::Options options;
    options.databasePath = dbPath();
    // The window is constructed directly instead of through openWindow, so that the exception
    // thrown by the constructor arrives at this check.
    EXPECT_THROW(app::TMainForm window(options), Error);
}

TEST_F(WindowTest, EnterPressesTheFocusedButtonOrElseTheDefaultOne)
{
    openWindow();
    QTest::keyClick(m_window.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier); // the package page's tab
    QPushButton* const buttons[] = {ui().ButtonSearch, ui().ButtonBrowse, ui().ButtonImportData, ui().ButtonExportData,
        ui().ButtonClearData, ui().Button1, ui().Button2, ui().Button3, ui().Button4, ui().Button5};
    // One case is the control that has the focus, the page it lies on and the button Enter should
    // click. On the lookup page a control that is no button passes Enter to ButtonSearch; with the
    // page control focused on the system page no button may react.
    struct Case
    {
        QWidget* focus;
        QWidget* page;
        QPushButton* pressed; // none: Enter does nothing
    };
    const Case cases[] = {
        {ui().ButtonSearch, ui().TabSheetCode, ui().ButtonSearch},
        {ui().ButtonBrowse, ui().TabSheetCode, ui().ButtonBrowse},
        {ui().EditTypeSearch, ui().TabSheetCode, ui().ButtonSearch},
        {ui().RadioButton2, ui().TabSheetCode, ui().ButtonSearch},
        {ui().ButtonImportData, ui().TabSheetSystem, ui().ButtonImportData},
        {ui().ButtonExportData, ui().TabSheetSystem, ui().ButtonExportData},
        {ui().ButtonClearData, ui().TabSheetSystem, ui().ButtonClearData},
        {ui().PageControl1, ui().TabSheetSystem, nullptr},
        {ui().Button1, ui().TabSheet2, ui().Button1},
        {ui().Button2, ui().TabSheet2, ui().Button2},
        {ui().Button3, ui().TabSheet2, ui().Button3},
        {ui().Button4, ui().TabSheet2, ui().Button4},
        {ui().Button5, ui().TabSheet2, ui().Button5},
    };
    for (const Case& c : cases) {
        const std::string name = c.focus->objectName().toStdString();
        // Done for each case and not once before the loop, so no case depends on how an earlier
        // page change left the tab.
        ui().PageControl1->setTabVisible(ui().PageControl1->indexOf(ui().TabSheet2), true);
        ui().PageControl1->setCurrentWidget(c.page);
        ASSERT_EQ(ui().PageControl1->currentWidget(), c.page) << name;
        // Looking up a button that was not clicked creates its entry with 0, so the comparison
        // below needs no separate test for absence.
        std::map<QPushButton*, int> clicks;
        std::vector<QMetaObject::Connection> counting;
        for (QPushButton* button : buttons)
            counting.push_back(
                QObject::connect(button, &QPushButton::clicked, [&clicks, button] { ++clicks[button]; }));
        c.focus->setFocus();
        QTest::keyClick(c.focus, Qt::Key_Return);
        // The connections refer to clicks, which ends with this turn of the loop. Left connected,
        // they would write into a dead map at the next case's click.
        for (const auto& connection : counting)
            QObject::disconnect(connection);
        // All ten buttons are compared, so a case also fails if a second button fires along with
        // the right one. With the focus on RadioButton2, ButtonSearch must have 1 and the other
        // nine 0.
        for (QPushButton* button : buttons)
            EXPECT_EQ(clicks[button], button == c.pressed ? 1 : 0)
                << name << " pressed " << button->objectName().toStdString();
        EXPECT_TRUE(m_window->isVisible()) << name;
    }
}

TEST_F(WindowTest, TabToBrowseThenEnterBrowsesInsteadOfSearching)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    addComponent(QStringLiteral("MMBT3904"), QStringLiteral("1AM"));
    auto& window = openWindow();
    // QApplication::focusWidget and Tab navigation depend on the window being active, so the test
    // waits for that before it types.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ui().EditTypeSearch->setFocus();
    QTest::keyClicks(ui().EditTypeSearch, QStringLiteral("3904"));
    QTest::keyClick(ui().EditTypeSearch, Qt::Key_Return);
    ASSERT_EQ(window.objects().DataSource1->dataSet(), window.objects().ADOQuery1.get());

    // Each key goes to whatever has the focus at that moment, as a keyboard would send it, and the
    // assertions pin down every stop on the way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), ui().ButtonSearch);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), ui().ButtonBrowse);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Browsing puts the whole table back, with 2 records. Had Enter gone to the default button
    // instead, the query would still be shown, with 1 record.
    EXPECT_EQ(window.objects().DataSource1->dataSet(), window.objects().ADOTable1.get());
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：2条"));
}

// Fixture for closing the window over a pending edit. Its helpers leave an edit unfinished and
// return the widget being typed into, which is where Escape has to be sent.
class CloseTest : public WindowTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it prepares the catalogue that the rows go into. The single
        // component is the baseline that the later totals start from.
        WindowTest::SetUp();
        addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
        addPackage(QStringLiteral("SOT-23"));
    }

    // A new component row with its type typed into the grid's cell, left in the cell editor.
    QWidget* typeNewComponent(const QString& type)
    {
        QTest::mouseClick(ui().DBNavigator1->button(ui::NavigateButton::Insert), Qt::LeftButton);
        QWidget* editor = ui().DBGrid1->cellEditor();
        // EXPECT and not ASSERT, since an ASSERT can be used only in functions returning void. The
        // grid is returned when there is no editor, so callers get a usable widget and the failure
        // is still recorded.
        EXPECT_NE(editor, nullptr);
        // With an empty type the new row stays untouched: it is being inserted but not modified.
        if (editor && !type.isEmpty())
            QTest::keyClicks(editor, type);
        return editor ? editor : static_cast<QWidget*>(ui().DBGrid1);
    }

    // The package page's current row renamed by typing into its grid, which starts the edit itself.
    QWidget* typePackageName(const QString& name)
    {
        QTest::keyClick(m_window.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        ui().DBGrid2->setFocus();
        // The first character goes to the grid, which opens the cell editor with it, and the rest
        // goes to that editor: for T8, T and then 8. The name must therefore not be empty and must
        // begin with a Latin-1 character.
        QTest::keyClick(ui().DBGrid2, name.front().toLatin1());
        QWidget* editor = ui().DBGrid2->cellEditor();
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return ui().DBGrid2;
        QTest::keyClicks(editor, name.mid(1));
        return editor;
    }

    // What a user does to close the window: Escape in the control being typed into, or the
    // title bar's close button, which reaches the window as a close request of the platform.
    static bool pressEscape(QWidget* focus)
    {
        QTest::keyClick(focus, Qt::Key_Escape);
        return !focus->window()->isVisible();
    }
    // The window has to be shown already, since a widget has no windowHandle before its platform
    // window exists. The result is false when the close request is refused.
    bool closeButton() { return m_window->windowHandle()->close(); }

    dataset::Dataset& components() { return *m_window->objects().ADOTable1; }
    dataset::Dataset& packages() { return *m_window->objects().ADOTable2; }
    int packagesNamed(const QString& name)
    {
        // Asks the database itself, so a name that is still pending in the dataset's edit is not
        // counted. Parameters are numbered from 1 and columns from 0; an aggregate without
        // grouping yields exactly one row, so a single step is enough.
        db::Statement query = database().prepare(QStringLiteral("SELECT count(*) FROM Package WHERE PACKAGE = ?"));
        query.bind(1, name);
        query.step();
        return int(query.int64(0));
    }

    const QString m_question = QStringLiteral("当前记录已修改，是否保存？");
};

TEST_F(CloseTest, AChangedRowIsSavedDroppedOrKeepsTheWindowOpenAsAnswered)
{
    using ui::SaveAnswer;
    using State = dataset::Dataset::State;
    enum class Typing { NewComponent, Description, DescriptionFound, PackageName };
    struct Case
    {
        const char* name;
        Typing typing;
        bool byEscape;
        SaveAnswer answer;
        bool closes;
        // Compared only in cases where closes is false; in the others the value is a filler.
        State stateLeft; // of the edited dataset, when the window stays
    };
    const Case cases[] = {
        {"new component, Escape, save", Typing::NewComponent, true, SaveAnswer::Save, true, State::Browse},
        {"new component, close button, save", Typing::NewComponent, false, SaveAnswer::Save, true, State::Browse},
        {"new component, Escape, discard", Typing::NewComponent, true, SaveAnswer::Discard, true, State::Browse},
        {"new component, close button, stay", Typing::NewComponent, false, SaveAnswer::Cancel, false, State::Insert},
        {"new component, Escape, stay", Typing::NewComponent, true, SaveAnswer::Cancel, false, State::Insert},
        {"description, Escape, save", Typing::Description, true, SaveAnswer::Save, true, State::Browse},
        {"description, close button, stay", Typing::Description, false, SaveAnswer::Cancel, false, State::Edit},
        {"description of a search's row, Escape, save", Typing::DescriptionFound, true, SaveAnswer::Save, true,
            State::Browse},
        {"package, Escape, save", Typing::PackageName, true, SaveAnswer::Save, true, State::Browse},
        {"package, close button, discard", Typing::PackageName, false, SaveAnswer::Discard, true, State::Browse},
        {"package, Escape, stay", Typing::PackageName, true, SaveAnswer::Cancel, false, State::Edit},
    };
    int added = 0;
    for (const Case& c : cases) {
        // Each case gets a new window over the same database, so rows saved by earlier cases are
        // still there.
        auto& window = openWindow();
        m_dialogs.questionsAsked.clear();
        m_dialogs.saveAnswers = {c.answer};
        // The index of the case gives T0, T1 and so on, which lets the counts below find what this
        // case wrote and nothing from an earlier one.
        const QString typed = QStringLiteral("T%1").arg(&c - cases); // one text per case
        QWidget* typing = nullptr;
        QString savedWhere;
        switch (c.typing) {
        case Typing::NewComponent:
            typing = typeNewComponent(typed);
            savedWhere = QStringLiteral("E_TYPE = '%1'").arg(typed);
            break;
        case Typing::DescriptionFound:
            // The search finds BC847B and puts ADOQuery1 behind DataSource1, so the edit that
            // follows runs on the query's dataset and not on the table's.
            ui().EditTypeSearch->setText(QStringLiteral("847"));
            QTest::mouseClick(ui().ButtonSearch, Qt::LeftButton);
            EXPECT_EQ(window.objects().DataSource1->dataSet(), window.objects().ADOQuery1.get());
            [[fallthrough]];
        case Typing::Description:
            // The memo is read-only when the window opens, so the edit must be started before
            // typing. Ctrl+A then makes the typed text replace the old description, which the
            // exact comparison in savedWhere relies on.
            QTest::mouseClick(ui().DBNavigator1->button(ui::NavigateButton::Edit), Qt::LeftButton);
            typing = ui().DBMemoDescription;
            typing->setFocus();
            QTest::keyClick(typing, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(typing, typed);
            savedWhere = QStringLiteral("E_DESCRIPTION = '%1'").arg(typed);
            break;
        case Typing::PackageName:
            typing = typePackageName(typed);
            break;
        }
        // Resolved after the switch, because the search may have changed the dataset behind
        // DataSource1.
        dataset::Dataset& edited
            = c.typing == Typing::PackageName ? packages() : *window.objects().DataSource1->dataSet();
        const bool closed = c.byEscape ? pressEscape(typing) : closeButton();
        EXPECT_EQ(closed, c.closes) << c.name;
        EXPECT_EQ(window.isVisible(), !c.closes) << c.name;
        // Exactly one question, whichever way the window was asked to close.
        EXPECT_EQ(m_dialogs.questionsAsked, std::deque<QString> {m_question}) << c.name;
        const bool saved = c.answer == SaveAnswer::Save;
        // Saving leaves one matching row; discarding and staying leave none, since nothing has
        // been written to the database.
        EXPECT_EQ(c.typing == Typing::PackageName ? packagesNamed(typed) : count(savedWhere), saved ? 1 : 0) << c.name;
        // Only saved new components change the number of rows. Two cases do that, so the last
        // check expects 1 + 2 = 3.
        added += saved && c.typing == Typing::NewComponent ? 1 : 0;
        // Staying must not cost the user the work: the dataset is still in its edit or insert
        // state and the change still counts as a modification.
        if (!c.closes) {
            EXPECT_EQ(edited.state(), c.stateLeft) << c.name;
            EXPECT_TRUE(edited.modified()) << c.name;
        }
        EXPECT_TRUE(m_dialogs.messagesShown.empty()) << c.name;
    }
    EXPECT_EQ(count(QStringLiteral("1")), 1 + added);
}

TEST_F(CloseTest, AnUnchangedRowOrNoEditClosesWithoutAQuestion)
{
    struct Case
    {
        const char* name;
        // A function and not a ready widget, because the table is built before the loop opens the
        // windows whose controls are needed.
        std::function<QWidget*()> prepare;
    };
    const Case cases[] = {
        {"nothing edited", [&] { return static_cast<QWidget*>(ui().DBGrid1); }},
        {"new row, nothing typed", [&] { return typeNewComponent({}); }},
        {"edit started, nothing changed",
            [&] {
                QTest::mouseClick(ui().DBNavigator1->button(ui::NavigateButton::Edit), Qt::LeftButton);
                return static_cast<QWidget*>(ui().DBGrid1);
            }},
    };
    for (const Case& c : cases) {
        openWindow();
        m_dialogs.questionsAsked.clear();
        QWidget* focus = c.prepare();
        EXPECT_TRUE(pressEscape(focus)) << c.name;
        EXPECT_TRUE(m_dialogs.questionsAsked.empty()) << c.name;
    }
    // The row that was started but left blank has been dropped, so the component from SetUp is
    // still alone.
    EXPECT_EQ(count(QStringLiteral("1")), 1);
}

TEST_F(CloseTest, ARowThatCannotBePostedIsReportedAndTheWindowStays)
{
    // Makes the database refuse each further component, so posting fails with a text the test can
    // recognise. It comes after SetUp, whose own insert has to succeed.
    database().execute("CREATE TRIGGER Refuse BEFORE INSERT ON Component BEGIN SELECT RAISE(ABORT, 'refused'); END");
    openWindow();
    m_dialogs.saveAnswers = {ui::SaveAnswer::Save};
    QWidget* editor = typeNewComponent(QStringLiteral("BSS84"));
    EXPECT_FALSE(pressEscape(editor));
    EXPECT_TRUE(m_window->isVisible());
    ASSERT_EQ(m_dialogs.messagesShown.size(), 1u);
    EXPECT_TRUE(m_dialogs.messagesShown.front().contains(QStringLiteral("refused")))
        << m_dialogs.messagesShown.front().toStdString();
    EXPECT_EQ(m_dialogs.messageKinds, std::deque<ui::MessageKind> {ui::MessageKind::Error});
    // After the failed save the row is still being inserted and still holds what was typed, so the
    // user can correct it or drop it.
    EXPECT_EQ(components().state(), dataset::Dataset::State::Insert);
    EXPECT_EQ(components().fieldByName(QStringLiteral("E_TYPE")).asString(), QStringLiteral("BSS84"));

    // Dropping it lets the window go.
    m_dialogs.saveAnswers = {ui::SaveAnswer::Discard};
    EXPECT_TRUE(closeButton());
    EXPECT_EQ(count(QStringLiteral("1")), 1);
}

TEST_F(CloseTest, RealQuestionBoxOffersSaveDiscardAndCancel)
{
    openWindow();
    QWidget* editor = typeNewComponent(QStringLiteral("BSS84"));
    // Switched off once the row has been typed, just before the first close that has to ask.
    ui::Dialogs::setScript(nullptr);
    struct Seen
    {
        QString text;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    // First 取消, which keeps the window; then 保存.
    std::vector<Seen> seen;
    const auto answerWith = [&](const QString& choice) {
        // Called before the action that opens the box, for the timer fires inside the box's event
        // loop. The choice is copied because the lambda runs after answerWith has returned; seen
        // belongs to the test and outlives it.
        QTimer::singleShot(0, [&seen, choice] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            Seen s {box->text(), {}, box->icon()};
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                s.buttons << button->text();
                // The whole caption is compared, so 保存 is not mistaken for 不保存, which contains it.
                if (button->text() == choice)
                    chosen = button;
            }
            // Button order in a message box differs between platforms, so the captions are sorted.
            // By code point 不 comes before 保, and 保 before 取, which is the order of the expected
            // list.
            s.buttons.sort();
            seen.push_back(s);
            ASSERT_NE(chosen, nullptr);
            QTest::mouseClick(chosen, Qt::LeftButton);
        });
    };
    answerWith(QStringLiteral("取消"));
    EXPECT_FALSE(pressEscape(editor));
    answerWith(QStringLiteral("保存"));
    // The cancelled attempt left the row pending, so the same row raises the question a second
    // time and is now saved.
    EXPECT_TRUE(closeButton());
    // Puts the scripted dialogs back before the final checks.
    ui::Dialogs::setScript(&m_dialogs);

    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.text, m_question);
        EXPECT_EQ(s.buttons, (QStringList {QStringLiteral("不保存"), QStringLiteral("保存"), QStringLiteral("取消")}));
        EXPECT_EQ(s.icon, QMessageBox::Question);
    }
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BSS84'")), 1);
}
