#include "app/pages/PackagePage.h"

#include "WindowFixture.h"
#include "packages/pictures/Pictures.h"
#include "support/OtherProgram.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"

#include <QLabel>
#include <QPixmap>
#include <QTabBar>
#include <functional>

using namespace korvane;
using korvane::testing::WindowTest;

class PackagePageTest : public WindowTest
{
protected:
    QString pictureFile(const char* name, QColor colour, const char* format = "BMP")
    {
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(colour);
        image.setPixelColor(0, 0, Qt::black);
        QString path = m_catalogue.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    pages::PackagePage& page() { return m_window->packagePage(); }
    dataset::TableDataset& packageTable() { return *m_window->objects().ADOTable2; }
    QByteArray stored(const char* column)
    {
        db::Statement read = database().prepare(
            QStringLiteral("SELECT %1 FROM Package WHERE PACKAGE = 'SOT-23'").arg(QLatin1String(column)));
        read.step();
        return read.blob(0);
    }
};

// The page's stores on each engine.
class PackagePageEngineTest : public korvane::testing::OnEachEngine<PackagePageTest>
{ };
KORVANE_ON_EACH_ENGINE(PackagePageEngineTest);

// A picture stored into a new package that another program's trigger drops without an error is
// not reported as stored: the box says why, naming the catalogue, and the row stays in its insert.
TEST_P(PackagePageEngineTest, AStoreAnotherProgramsTriggerDropsSaysSo)
{
    openWindow();
    korvane::testing::addDroppingTrigger(database(), QStringLiteral("Package"), QStringLiteral("INSERT"));
    m_window->togglePackagePage();
    m_dialogs.fileNames = {pictureFile("red.bmp", Qt::red)};
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    QTest::mouseClick(ui().DBNavigator2->button(ui::NavigateButton::Insert), Qt::LeftButton);
    packageTable().fieldByName(QStringLiteral("PACKAGE")).setValue(QStringLiteral("SOT-23"));
    QTest::mouseClick(ui().Button2, Qt::LeftButton);
    ASSERT_EQ(m_dialogs.messagesShown.size(), 1u);
    const QString& shown = m_dialogs.messagesShown.front();
    EXPECT_TRUE(shown.contains(m_window->objects().ADOConnection1->connection().where())) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("触发器"))) << shown.toStdString();
    EXPECT_EQ(packageTable().state(), dataset::Dataset::State::Insert);
    db::Statement packages = database().prepare(QStringLiteral("SELECT count(*) FROM Package"));
    ASSERT_TRUE(packages.step());
    EXPECT_EQ(packages.int64(0), 0);
}

TEST_F(PackagePageTest, ShortcutShowsThePageAndGoesBack)
{
    auto& window = openWindow();
    const int index = ui().PageControl1->indexOf(ui().TabSheet2);
    EXPECT_FALSE(ui().PageControl1->isTabVisible(index));
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheet2);
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetCode);
    EXPECT_FALSE(ui().PageControl1->isTabVisible(index));
}

TEST_F(PackagePageTest, SteppingThroughPagesSkipsTheHiddenOne)
{
    openWindow();
    ui().PageControl1->setFocus();
    QTest::keyClick(ui().PageControl1, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetSystem);
    QTest::keyClick(ui().PageControl1, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetCode);
    ui().PageControl1->setCurrentWidget(ui().TabSheet2);
    EXPECT_NE(ui().PageControl1->currentWidget(), ui().TabSheet2);
}

TEST_F(PackagePageTest, StoreAndReadBackBothColumns)
{
    addPackage(QStringLiteral("SOT-23"));
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    openWindow();
    m_window->togglePackagePage();
    const QString red = pictureFile("red.bmp", Qt::red);
    const QString blue = pictureFile("blue.png", Qt::blue, "PNG");

    m_dialogs.fileNames = {red};
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    EXPECT_EQ(m_window->OpenDialogDataFile.title, QStringLiteral("指定器件BMP图片文件"));
    EXPECT_TRUE(m_window->OpenDialogDataFile.filter.startsWith(QStringLiteral("Windows BMP 格式|*.bmp")));
    const QImage loaded = page().workingPicture();
    ASSERT_EQ(loaded.size(), QSize(48, 32));

    QTest::mouseClick(ui().DBNavigator2->button(ui::NavigateButton::Edit), Qt::LeftButton);
    QTest::mouseClick(ui().Button2, Qt::LeftButton);
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
    EXPECT_EQ(packageTable().state(), dataset::Dataset::State::Browse);
    EXPECT_TRUE(stored("IMAGE").startsWith("BM"));

    m_dialogs.fileNames = {blue};
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    packageTable().edit();
    QTest::mouseClick(ui().Button4, Qt::LeftButton);
    EXPECT_TRUE(stored("OUTLINE").startsWith("BM"));

    QTest::mouseClick(ui().Button3, Qt::LeftButton);
    EXPECT_EQ(
        page().workingPicture().convertToFormat(QImage::Format_RGB32), loaded.convertToFormat(QImage::Format_RGB32));
    QTest::mouseClick(ui().Button5, Qt::LeftButton);
    EXPECT_EQ(page().workingPicture().pixelColor(5, 5), QColor(Qt::blue));

    // The lookup page shows the new footprint at its next refresh.
    m_window->togglePackagePage();
    EXPECT_TRUE(ui().ImageFootprint->isVisible());
    EXPECT_EQ(ui().ImageFootprint->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
}

TEST_F(PackagePageTest, EmptyOutlineReadsAsAnEmptyPicture)
{
    addPackage(QStringLiteral("SOT-23"));
    openWindow();
    m_dialogs.fileNames = {pictureFile("red.bmp", Qt::red)};
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    ASSERT_FALSE(page().workingPicture().isNull());
    QTest::mouseClick(ui().Button5, Qt::LeftButton);
    EXPECT_TRUE(page().workingPicture().isNull());
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
}

TEST_F(PackagePageTest, StoringOutsideAnEditStoresNothing)
{
    addPackage(QStringLiteral("SOT-23"));
    openWindow();
    m_dialogs.fileNames = {pictureFile("red.bmp", Qt::red)};
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    QTest::mouseClick(ui().Button2, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.messagesShown, std::deque<QString> {QStringLiteral("Dataset not in edit or insert mode")});
    EXPECT_TRUE(stored("IMAGE").isEmpty());
}

TEST_F(PackagePageTest, StoringWithoutAPictureKeepsTheColumn)
{
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QByteArray footprint = pictures::encodeBitmap(green);
    addPackage(QStringLiteral("SOT-23"), footprint);
    db::Statement outline = database().prepare(QStringLiteral("UPDATE Package SET OUTLINE = ?"));
    outline.bind(1, footprint);
    outline.run();
    openWindow();
    m_window->togglePackagePage();
    m_dialogs.messagesShown.clear();
    ASSERT_TRUE(page().workingPicture().isNull());

    const struct
    {
        QPushButton* store;
        const char* column;
        const char* message;
    } cases[] = {
        {ui().Button2, "IMAGE", "没有载入图片，不能存入IMAGE：IMAGE 保持不变，请先用“载入图片”读入图片文件"},
        {ui().Button4, "OUTLINE", "没有载入图片，不能存入OUTLINE：OUTLINE 保持不变，请先用“载入图片”读入图片文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // Outside an edit the dataset's refusal comes first, picture or not.
        QTest::mouseClick(c.store, Qt::LeftButton);
        EXPECT_EQ(m_dialogs.messagesShown, std::deque<QString> {QStringLiteral("Dataset not in edit or insert mode")});
        m_dialogs.messagesShown.clear();

        QTest::mouseClick(ui().DBNavigator2->button(ui::NavigateButton::Edit), Qt::LeftButton);
        QTest::mouseClick(c.store, Qt::LeftButton);
        EXPECT_EQ(m_dialogs.messagesShown, std::deque<QString> {QString::fromUtf8(c.message)});
        m_dialogs.messagesShown.clear();
        EXPECT_EQ(packageTable().state(), dataset::Dataset::State::Edit);
        EXPECT_FALSE(packageTable().modified());
        EXPECT_EQ(stored(c.column), footprint);
        packageTable().cancel();
    }

    // An empty file loads nothing; the edit left open takes the picture once one is loaded.
    QFile empty(m_catalogue.filePath(QStringLiteral("empty.bmp")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QTest::mouseClick(ui().DBNavigator2->button(ui::NavigateButton::Edit), Qt::LeftButton);
    m_dialogs.fileNames = {empty.fileName()};
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.messagesShown, std::deque<QString> {QStringLiteral("Bitmap image is not valid")});
    m_dialogs.messagesShown.clear();
    QTest::mouseClick(ui().Button2, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.messagesShown, std::deque<QString> {QString::fromUtf8(cases[0].message)});
    EXPECT_EQ(stored("IMAGE"), footprint);
    m_dialogs.messagesShown.clear();
    m_dialogs.fileNames = {pictureFile("red.bmp", Qt::red)};
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    QTest::mouseClick(ui().Button2, Qt::LeftButton);
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
    EXPECT_EQ(pictures::decodeStoredBitmap(stored("IMAGE")).pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(stored("OUTLINE"), footprint);
}

TEST_F(PackagePageTest, InvalidPicturesChangeNothing)
{
    addPackage(QStringLiteral("SOT-23"), QByteArray("PK\x03\x04 not a bitmap"));
    openWindow();
    m_dialogs.messagesShown.clear();
    m_dialogs.fileNames = {pictureFile("red.bmp", Qt::red)};
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    const QImage before = page().workingPicture();

    QFile notes(m_catalogue.filePath(QStringLiteral("notes.bmp")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("BM but nothing else of a bitmap");
    notes.close();
    m_dialogs.fileNames = {notes.fileName()};
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    QTest::mouseClick(ui().Button3, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.messagesShown, (std::deque<QString> {QStringLiteral("Bitmap image is not valid"),
                                           QStringLiteral("Bitmap image is not valid")}));
    EXPECT_EQ(page().workingPicture(), before);
    EXPECT_EQ(stored("IMAGE"), QByteArray("PK\x03\x04 not a bitmap"));
}

TEST_F(PackagePageTest, LeavingThePageAnyWayHidesItsTab)
{
    openWindow();
    QTabWidget& pages = *ui().PageControl1;
    const int index = pages.indexOf(ui().TabSheet2);
    struct Way
    {
        const char* name;
        std::function<void()> leave;
        QWidget* landsOn;
    };
    const auto clickTab = [&](QWidget* page) {
        QTabBar* bar = pages.tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(pages.indexOf(page)).center());
    };
    const Way ways[] = {
        {"click on the lookup tab", [&] { clickTab(ui().TabSheetCode); }, ui().TabSheetCode},
        {"click on the system tab", [&] { clickTab(ui().TabSheetSystem); }, ui().TabSheetSystem},
        {"Ctrl+Tab", [&] { QTest::keyClick(&pages, Qt::Key_Tab, Qt::ControlModifier); }, ui().TabSheetSystem},
        {"Ctrl+Shift+Tab", [&] { QTest::keyClick(&pages, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier); },
            ui().TabSheetCode},
        {"Ctrl+Shift+P", [&] { QTest::keyClick(m_window.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier); },
            ui().TabSheetCode},
    };
    for (const Way& way : ways) {
        pages.setCurrentWidget(ui().TabSheetCode);
        QTest::keyClick(m_window.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(pages.currentWidget(), ui().TabSheet2) << way.name;
        ASSERT_TRUE(pages.isTabVisible(index)) << way.name;
        way.leave();
        EXPECT_EQ(pages.currentWidget(), way.landsOn) << way.name;
        EXPECT_FALSE(pages.isTabVisible(index)) << way.name;
    }
}

// The page works on the controls it is given and the data objects, with no window around them.
TEST_F(PackagePageTest, StoresAndReadsOnItsOwnControls)
{
    addPackage(QStringLiteral("SOT-23"));
    catalogue::CatalogueObjects objects = catalogue::CatalogueObjects::open(dbPath());
    ui::OpenFileDialog openDialog;
    QWidget sheet;
    const pages::PackagePage::Controls controls {
        .TabSheet2 = &sheet,
        .DBNavigator2 = new ui::DbNavigator(&sheet),
        .DBGrid2 = new ui::DbGrid(&sheet),
        .Image1 = new QLabel(&sheet),
    };
    pages::PackagePage page(controls, objects, openDialog, nullptr);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(controls.DBGrid2->dataSource(), objects.DataSource2.get());
    EXPECT_EQ(controls.DBNavigator2->dataSource(), objects.DataSource2.get());
    EXPECT_EQ(controls.DBGrid2->columnCount(), 3);

    m_dialogs.fileNames = {pictureFile("red.bmp", Qt::red)};
    page.Button1Click();
    EXPECT_EQ(controls.Image1->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
    objects.ADOTable2->edit();
    page.Button2Click();
    EXPECT_TRUE(stored("IMAGE").startsWith("BM"));
    page.Button5Click(); // no outline: an empty picture
    EXPECT_TRUE(controls.Image1->pixmap().isNull());
    page.Button3Click();
    EXPECT_EQ(controls.Image1->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
}
