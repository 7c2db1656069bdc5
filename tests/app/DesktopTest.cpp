/*
 * Tests how the main window presents itself to the desktop around it: its desktop entry and icon,
 * the place it reopens at, what accessibility clients can read and do, and the column widths of a
 * new run. The tests share the WindowTest fixture and go through openWindow(); those about a later
 * run close the window with Escape and open another, so that anything kept between runs has passed
 * through the close. Expected values come from the project's own data files and build output where
 * these exist, otherwise from literals in the test.
 */
#include "WindowFixture.h"
#include "app/Application.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>

using namespace korvane;
using korvane::testing::WindowTest;

namespace {

// The keys of the main group of the desktop entry the project ships, and the entry's name.
struct DesktopEntry
{
    QString name;
    QMap<QString, QString> keys;
};

// Expects exactly one desktop file in the data folder. EXPECT_EQ does not leave the function, so
// with no file at all the early return is what keeps front() from being called on an empty list.
DesktopEntry shippedEntry()
{
    const QDir data(QStringLiteral(KORVANE_SOURCE_DIR "/data"));
    const QStringList entries = data.entryList({QStringLiteral("*.desktop")}, QDir::Files);
    EXPECT_EQ(entries.size(), 1) << entries.join(QLatin1Char(' ')).toStdString();
    DesktopEntry entry;
    if (entries.isEmpty())
        return entry;
    // Only the last suffix is cut, so a dotted name stays whole: a.b.C.desktop gives a.b.C.
    entry.name = QFileInfo(entries.front()).completeBaseName();
    QFile file(data.filePath(entries.front()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    bool mainGroup = false;
    // Each group header switches the flag on or off, so a key repeated in a later group does not
    // overwrite the main group's value. Only the first equals sign divides a line: Exec=env A=b
    // gives the key Exec and the value env A=b.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            mainGroup = line == QLatin1String("[Desktop Entry]");
        else if (mainGroup && line.contains(QLatin1Char('=')))
            entry.keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return entry;
}

// QImage's comparison takes the pixel format into account, so both sides of each icon comparison
// are brought to ARGB32; a pixmap may well come back in another format.
QImage iconImage(const QIcon& icon, int size)
{
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Qt's accessibility cache owns the interface, so callers do not delete it.
QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(interface, nullptr) << object->objectName().toStdString();
    return interface;
}

} // namespace

// A dock groups the window under the desktop entry: the entry's name is the desktop file name,
// and the class the X11 platform writes into WM_CLASS (the application name) is the entry's
// StartupWMClass.
TEST_F(WindowTest, TheWindowBelongsToTheDesktopEntryAndCarriesItsIcon)
{
    const DesktopEntry entry = shippedEntry();
    EXPECT_EQ(QGuiApplication::desktopFileName(), entry.name);
    EXPECT_EQ(entry.keys.value(QStringLiteral("StartupWMClass")), QCoreApplication::applicationName());
    EXPECT_EQ(entry.keys.value(QStringLiteral("Icon")), entry.name);

    // No icon theme holds the icon here: the window carries the build's renderings of it, each
    // size drawn for that size rather than one small picture scaled.
    const QIcon icon = openWindow().windowIcon();
    // The comparison is exact to the pixel, so a picture scaled from another size would not pass
    // for the one drawn at this size.
    for (const int size : {16, 48, 256}) {
        SCOPED_TRACE(size);
        const QImage rendered(QStringLiteral(KORVANE_BINARY_DIR "/data/icons/hicolor/%1x%1/apps/%2.png")
                                  .arg(QString::number(size), entry.name));
        ASSERT_FALSE(rendered.isNull());
        EXPECT_EQ(iconImage(icon, size), rendered.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST_F(WindowTest, AnIconThemeThatHoldsTheIconIsPreferred)
{
    QTemporaryDir themes;
    const QString theme = themes.filePath(QStringLiteral("hicolor"));
    ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/48x48/apps")));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // Qt finds a theme's pictures through the directories its index lists. A fixed size of 48
    // matches the request below exactly, so the picture is returned unscaled and can be compared
    // pixel by pixel.
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    // Closing writes out the buffered text; the index could otherwise still be empty on disk when
    // Qt reads it.
    index.close();
    QImage themed(48, 48, QImage::Format_ARGB32);
    themed.fill(QColor(0xC0, 0x20, 0x30));
    ASSERT_TRUE(themed.save(theme + QStringLiteral("/48x48/apps/%1.png").arg(QGuiApplication::desktopFileName())));
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("hicolor"));

    EXPECT_EQ(iconImage(app::Application::programIcon(), 48), themed);
}

// The window opens where it was closed last, as long as that place lies wholly on the screens;
// anywhere else it opens centred, as on the first run. Its size never changes.
TEST_F(WindowTest, TheWindowOpensWhereItWasLastClosed)
{
    ASSERT_TRUE(QSettings().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/')))
        << "the test would write the user's settings: " << QSettings().fileName().toStdString();
    // With no place stored yet, this first window shows where a centred one stands. The cases
    // whose place is refused are measured against it.
    const QPoint centred = openWindow().pos();
    const QSize frame = m_window->frameGeometry().size();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The room to spare lets a window moved a few pixels off the corner, as in the first case,
    // still lie wholly on the screen.
    ASSERT_GT(screen.width(), frame.width() + 20);
    ASSERT_GT(screen.height(), frame.height() + 20);

    const struct
    {
        const char* name;
        // QRect's right and bottom are the last pixels inside, hence the added 1 in the bottom
        // right case: on a screen 1000 wide from 0 with a frame of 740, x is 999 - 740 + 1 = 260
        // and the frame ends exactly at the edge. By the same count the window passes the right
        // edge by 19 pixels in the third case and the bottom by a single one in the fourth.
        QPoint closedAt;
        // Whether the next window should open at closedAt; if not, it should be centred.
        bool kept;
    } cases[] = {
        {"top left", screen.topLeft() + QPoint(7, 9), true},
        {"bottom right", screen.bottomRight() - QPoint(frame.width(), frame.height()) + QPoint(1, 1), true},
        {"partly past the right edge", screen.topRight() - QPoint(frame.width() - 20, -10), false},
        {"partly below the bottom", screen.bottomLeft() - QPoint(-10, frame.height() - 2), false},
        {"above the screen", screen.topLeft() - QPoint(-5, 30), false},
        {"where no screen is", screen.bottomRight() + QPoint(4000, 3000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& window = openWindow();
        window.move(c.closedAt);
        // The platform must have honoured the move, or the place stored at closing would not be
        // the one this case is about.
        ASSERT_EQ(window.pos(), c.closedAt);
        // Escape in the search field closes the window, and the settings file must exist
        // afterwards.
        QTest::keyClick(ui().EditTypeSearch, Qt::Key_Escape);
        ASSERT_FALSE(window.isVisible());
        EXPECT_TRUE(QFileInfo::exists(QSettings().fileName()));

        const auto& next = openWindow();
        EXPECT_EQ(next.pos(), c.kept ? c.closedAt : centred);
        EXPECT_EQ(next.size(), QSize(738, 505));
    }
}

// What a screen reader is told: a name for every control, the grid as a table with its titles,
// and only the tabs that can be chosen.
TEST_F(WindowTest, ScreenReadersHearANameForEveryControl)
{
    auto& window = openWindow();
    const struct
    {
        const char* control;
        const char* name;
    } named[] = {
        {"EditTypeSearch", "查找型号或代码"},
        {"RadioButton1", "按型号查找"},
        {"RadioButton2", "按代码查找"},
        {"ButtonSearch", "查找(F)"},
        {"ButtonBrowse", "浏览(A)"},
        {"DBNavigator1", "器件记录导航"},
        {"DBGrid1", "器件列表"},
        {"DBMemoDescription", "器件说明"},
        {"ImageFootprint", "封装图"},
        {"DBNavigator2", "封装记录导航"},
        {"DBGrid2", "封装列表"},
        {"Image1", "图片"},
        {"MemoHelp", "使用说明"},
        {"ButtonImportData", "导入..."},
        {"ButtonClearData", "全部删除"},
        {"ProgressBar1", "进度"},
    };
    for (const auto& n : named) {
        SCOPED_TRACE(n.control);
        // Controls are found by object name, so renaming one in the form fails here even if its
        // accessible name is right.
        auto* control = window.findChild<QWidget*>(QLatin1String(n.control));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(accessible(control)->text(QAccessible::Name), QString::fromUtf8(n.name));
    }
    // and no control of a page is left without one: whatever takes the focus or is a button
    for (QWidget* page : {ui().TabSheetCode, ui().TabSheet2, ui().TabSheetSystem}) {
        for (QWidget* control : page->findChildren<QWidget*>()) {
            // Labels and plain containers drop out here, while a button stays in even when it
            // refuses the focus.
            if (control->focusPolicy() == Qt::NoFocus && !qobject_cast<QAbstractButton*>(control))
                continue;
            // the parts of a grid or a memo are the grid's and the memo's
            bool part = false;
            // The walk starts at the parent, so a grid or memo is not counted as a part of itself
            // and still needs a name; its viewport and headers lie below it and are passed over.
            for (QWidget* owner = control->parentWidget(); owner != page && !part; owner = owner->parentWidget())
                part = qobject_cast<QAbstractScrollArea*>(owner);
            // Visibility is asked relative to the page, because the pages of unselected tabs are
            // hidden and isVisible() would be false for everything on them.
            if (part || qobject_cast<QScrollBar*>(control) || !control->isVisibleTo(page))
                continue;
            EXPECT_FALSE(accessible(control)->text(QAccessible::Name).isEmpty())
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
    }
    // A navigator button is announced by its tooltip, so the two texts have to stay equal.
    for (const auto button : ui().DBNavigator1->visibleButtons())
        EXPECT_EQ(accessible(ui().DBNavigator1->button(button))->text(QAccessible::Name),
            ui().DBNavigator1->button(button)->toolTip())
            << int(button);

    QAccessibleInterface* grid = accessible(ui().DBGrid1);
    EXPECT_EQ(grid->role(), QAccessible::Table);
    ASSERT_NE(grid->tableInterface(), nullptr);
    QStringList titles;
    for (int column = 0; column < grid->tableInterface()->columnCount(); ++column)
        titles << grid->tableInterface()->columnDescription(column);
    EXPECT_EQ(titles, (QStringList {QStringLiteral("器件型号"), QStringLiteral("代码"), QStringLiteral("封装"),
                          QStringLiteral("功能描述")}));
}

TEST_F(WindowTest, TheHiddenPackageTabIsNotOfferedToScreenReaders)
{
    auto& window = openWindow();
    QAccessibleInterface* tabs = accessible(ui().PageControl1->tabBar());
    ASSERT_EQ(tabs->role(), QAccessible::PageTabList);
    // Collects the names of the tabs in child order and passes over children with another role.
    // Each tab must also report the index it was fetched by, so a hidden tab may leave no gap in
    // the numbering.
    auto offered = [&] {
        QStringList names;
        for (int i = 0; i < tabs->childCount(); ++i) {
            QAccessibleInterface* child = tabs->child(i);
            if (child && child->role() == QAccessible::PageTab) {
                names << child->text(QAccessible::Name);
                EXPECT_EQ(tabs->indexOfChild(child), i);
                EXPECT_FALSE(child->state().invisible) << names.last().toStdString();
            }
        }
        return names;
    };
    const QString lookup = QStringLiteral("贴片器件型号代码对照查询");
    const QString packages = QStringLiteral("贴片器件封装");
    const QString system = QStringLiteral("系统");
    EXPECT_EQ(offered(), (QStringList {lookup, system}));

    // The shortcut toggles the package tab: the first press inserts it between the other two, the
    // second takes it away again.
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(offered(), (QStringList {lookup, packages, system}));
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(offered(), (QStringList {lookup, system}));

    // a tab offered is chosen as a click would choose it
    QAccessibleInterface* systemTab = tabs->child(1);
    // While the package tab is hidden, child 1 is the system tab, as the list just checked shows;
    // with the package tab offered it would be child 2.
    ASSERT_NE(systemTab, nullptr);
    ASSERT_NE(systemTab->actionInterface(), nullptr);
    EXPECT_TRUE(systemTab->state().selectable);
    EXPECT_FALSE(systemTab->state().selected);
    // The press goes through the accessible action alone, without mouse or keyboard, and both the
    // page control and the tab's own state must follow it.
    systemTab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetSystem);
    EXPECT_TRUE(systemTab->state().selected);
    EXPECT_EQ(systemTab->parent()->object(), ui().PageControl1->tabBar());
    EXPECT_FALSE(systemTab->rect().isEmpty());
}

// However the user widened a column, every run starts with the columns' own widths.
TEST_F(WindowTest, EveryRunStartsWithTheColumnsOwnWidths)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    openWindow();
    QHeaderView* titles = ui().DBGrid1->horizontalHeader();
    const int typeWidth = titles->sectionSize(0);
    // The last pixel of the second column, where the header takes a press as the start of a
    // resize. If the column began at 100 with its width of 72, this would be 171; dragging to 221
    // makes it 122 wide.
    const int border = titles->sectionViewportPosition(1) + titles->sectionSize(1) - 1;
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, QPoint(border, titles->height() / 2));
    QTest::mouseMove(titles->viewport(), QPoint(border + 50, titles->height() / 2));
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, QPoint(border + 50, titles->height() / 2));
    // Without this check a drag that missed the border would let the rest of the test pass with
    // nothing to reset.
    ASSERT_EQ(titles->sectionSize(1), 72 + 50);
    QTest::keyClick(ui().EditTypeSearch, Qt::Key_Escape);

    openWindow();
    // The header is fetched again because the earlier pointer belongs to the grid of the window
    // that was closed.
    titles = ui().DBGrid1->horizontalHeader();
    // The first column is compared with its width measured before the drag, the others with fixed
    // numbers.
    EXPECT_EQ(titles->sectionSize(0), typeWidth);
    EXPECT_EQ(titles->sectionSize(1), 72);
    EXPECT_EQ(titles->sectionSize(2), 72);
    EXPECT_EQ(titles->sectionSize(3), 384);
}
