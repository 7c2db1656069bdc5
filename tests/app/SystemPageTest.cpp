#include "app/pages/SystemPage.h"

#include "WindowFixture.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "maintenance/exchange/RecordsetWriter.h"
#include "support/DamagedCatalogue.h"
#include "support/OtherProgram.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <sys/resource.h>

using namespace korvane;
using korvane::testing::WindowTest;

class SystemPageTest : public WindowTest
{
protected:
    QString file(const char* name) { return m_catalogue.filePath(QString::fromLatin1(name)); }

    void writeComponents(const QString& path, int count, int columns = 6)
    {
        auto definitions = exchange::componentColumns();
        definitions.resize(std::size_t(columns));
        QSaveFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        exchange::RecordsetWriter writer(out, definitions);
        for (int i = 0; i < count; ++i) {
            std::vector<exchange::Value> row {QStringLiteral("TYPE%1").arg(i), QStringLiteral("M%1").arg(i)};
            row.resize(std::size_t(columns), QStringLiteral("x"));
            if (columns > 5)
                row[5] = QStringLiteral("2007-10-17T12:00:00");
            writer.writeRow(row);
        }
        writer.finish();
        ASSERT_TRUE(out.commit());
    }
};

// What the screen got while a command ran: each paint of the label with the text it showed, and
// "window" for each paint of a control that no command changes.
class PaintLog : public QObject
{
public:
    PaintLog(QLabel* label, QWidget* bystander, std::function<void(const QString&)> onLabel = {})
        : m_label(label)
        , m_bystander(bystander)
        , m_onLabel(std::move(onLabel))
    {
        QCoreApplication::processEvents(); // nothing painted before the command counts
        label->installEventFilter(this);
        bystander->installEventFilter(this);
    }
    QStringList labels;
    int windowPaints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched == m_label) {
                labels << m_label->text();
                if (m_onLabel)
                    m_onLabel(m_label->text());
            } else if (watched == m_bystander) {
                ++windowPaints;
            }
        }
        return false;
    }

private:
    QLabel* m_label;
    QWidget* m_bystander;
    std::function<void(const QString&)> m_onLabel;
};

TEST_F(SystemPageTest, ImportMergesAndReportsTheCount)
{
    addComponent(QStringLiteral("TYPE0"), QStringLiteral("M0"));
    auto& window = openWindow();
    writeComponents(file("seven.ktz"), 7);
    QSignalSpy bar(ui().ProgressBar1, &QProgressBar::valueChanged);
    m_dialogs.fileNames = {file("seven.ktz")};
    ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
    QTest::mouseClick(ui().ButtonImportData, Qt::LeftButton);
    EXPECT_EQ(ui().LabelProcess->text(), QStringLiteral("导入新数据6条"));
    std::vector<int> values;
    for (const auto& args : bar)
        values.push_back(args.at(0).toInt());
    EXPECT_EQ(values, (std::vector<int> {14, 28, 42, 57, 71, 85, 100}));
    EXPECT_EQ(count(QStringLiteral("1")), 7);
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
    EXPECT_EQ(window.OpenDialogDataFile.title, QStringLiteral("从指定文件导入数据"));
    EXPECT_EQ(window.OpenDialogDataFile.filter, QStringLiteral("KTZ 数据格式(*.ktz)|*.ktz|CSV 文件(*.csv)|*.csv"));
    EXPECT_EQ(window.objects().ADOTable1->recNo(), 1);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：7条"));

    // Cancelling the dialog does nothing.
    m_dialogs.fileNames = {QString()};
    QTest::mouseClick(ui().ButtonImportData, Qt::LeftButton);
    EXPECT_EQ(ui().LabelProcess->text(), QStringLiteral("导入新数据6条"));
}

TEST_F(SystemPageTest, ABadFileShowsTheOneFixedMessage)
{
    openWindow();
    writeComponents(file("four.ktz"), 2, 4);
    QFile text(file("notes.ktz"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some notes\n");
    text.close();
    for (const char* name : {"four.ktz", "notes.ktz", "missing.ktz"}) {
        m_dialogs.messagesShown.clear();
        m_dialogs.messageKinds.clear();
        m_dialogs.fileNames = {file(name)};
        QTest::mouseClick(ui().ButtonImportData, Qt::LeftButton);
        EXPECT_EQ(m_dialogs.messagesShown, std::deque<QString> {QStringLiteral("数据文件格式错误！")}) << name;
        EXPECT_EQ(m_dialogs.messageKinds, std::deque<ui::MessageKind> {ui::MessageKind::Error}) << name;
    }
    EXPECT_EQ(count(QStringLiteral("1")), 0);
}

TEST_F(SystemPageTest, ExportInTheSearchViewWritesEveryRow)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    addComponent(QStringLiteral("BAV99"), QStringLiteral("A7"));
    addComponent(QStringLiteral("MMBT3904"), QStringLiteral("1AM"));
    auto& window = openWindow();
    ui().EditTypeSearch->setText(QStringLiteral("BAV"));
    QTest::mouseClick(ui().ButtonSearch, Qt::LeftButton);
    ASSERT_EQ(panel(0), QStringLiteral("记录总数：1条"));

    QFile existing(file("out.ktz"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    m_dialogs.fileNames = {file("out")}; // typed without an extension
    QTest::mouseClick(ui().ButtonExportData, Qt::LeftButton);
    EXPECT_EQ(window.SaveDialogDataFile.title, QStringLiteral("导出数据到文件"));
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
    const exchange::Recordset exported = exchange::readRecordsetFile(file("out.ktz"));
    ASSERT_EQ(exported.rows.size(), 3u);
    EXPECT_EQ(exported.rows[0][0], exchange::Value(QStringLiteral("BAV99"))); // table order
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：1条"));
}

TEST_F(SystemPageTest, DeleteAllCountsDownAndKeepsPackages)
{
    for (const char* type : {"A", "B", "C", "D"})
        addComponent(QString::fromLatin1(type), QStringLiteral("1"));
    addPackage(QStringLiteral("SOT-23"));
    openWindow();
    QSignalSpy bar(ui().ProgressBar1, &QProgressBar::valueChanged);
    QTest::mouseClick(ui().ButtonClearData, Qt::LeftButton);
    EXPECT_EQ(ui().LabelProcess->text(), QStringLiteral("数据清除完成！"));
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：0条"));
    std::vector<int> values;
    for (const auto& args : bar)
        values.push_back(args.at(0).toInt());
    EXPECT_EQ(values, (std::vector<int> {25, 50, 75})); // 0 first, which is where the bar already stood
    EXPECT_EQ(count(QStringLiteral("1")), 0);
    db::Statement packages = database().prepare(QStringLiteral("SELECT count(*) FROM Package"));
    packages.step();
    EXPECT_EQ(packages.int64(0), 1);
}

// While import and delete-all run, the page says that rows changed and the window's counters
// follow, at most once a frame however many rows went by: each count shown is one the table
// passed through, in order, and the last is the table's at the end, whatever the frames made of
// the rows before it.
// The page's commands on each engine.
class SystemPageEngineTest : public korvane::testing::OnEachEngine<SystemPageTest>
{ };
KORVANE_ON_EACH_ENGINE(SystemPageEngineTest);

// The dialogs take a CSV file by its name: its export is the table, its import merges as an
// exchange file's does and names the columns it ignored; a refused one adds nothing.
TEST_P(SystemPageEngineTest, CsvFilesAreExportedAndImportedByTheirNames)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"));
    openWindow();
    ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
    m_dialogs.fileNames = {file("parts.csv")};
    QTest::mouseClick(ui().ButtonExportData, Qt::LeftButton);
    QFile exported(file("parts.csv"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        exported.readAll().toStdString(), std::string("\xEF\xBB\xBF"
                                                      "E_TYPE,E_MARKING,E_PACKAGE,E_FUNCTION,E_DESCRIPTION,E_UPDATE\r\n"
                                                      "BC847B,1F,SOT-23,\"\",\"\",\r\n"));

    struct Case
    {
        const char* file;
        QString label; // empty: refused
        int rows;
    };
    const Case cases[] = {
        {"e_marking,Maker,E_TYPE\r\n1F,NXP,BC847B\r\n1G,NXP,BC847B\r\nZ2,,BZX84C5V1\r\n",
            QStringLiteral("导入新数据2条（忽略了不认识的列：Maker）"), 3},
        {"E_TYPE,E_MARKING\r\nNEW1,1\r\nNEW2,12345678901\r\n", QString(), 3},
        {"E_TYPE,E_MARKING\r\nNEW1,1\r\n\"NEW2,2\r\n", QString(), 3},
        {"E_TYPE,E_MARKING\r\nNEW1,1\r\n", QStringLiteral("导入新数据1条"), 4},
    };
    for (const Case& c : cases) {
        QFile in(file("in.csv"));
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        in.write(c.file);
        in.close();
        m_dialogs.messagesShown.clear();
        m_dialogs.fileNames = {file("in.csv")};
        QTest::mouseClick(ui().ButtonImportData, Qt::LeftButton);
        if (c.label.isEmpty()) {
            EXPECT_EQ(m_dialogs.messagesShown, std::deque<QString> {QStringLiteral("数据文件格式错误！")}) << c.file;
        } else {
            EXPECT_TRUE(m_dialogs.messagesShown.empty()) << c.file;
            EXPECT_EQ(ui().LabelProcess->text(), c.label);
        }
        EXPECT_EQ(panel(0), QStringLiteral("记录总数：%1条").arg(c.rows)) << c.file;
    }
}

TEST_P(SystemPageEngineTest, CountersFollowTheRowsWhileACommandRuns)
{
    addComponent(QStringLiteral("TYPE0"), QStringLiteral("M0"));
    auto& window = openWindow();
    ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
    std::vector<int> counts;
    QString last;
    // Connected after the window's own connection, so it sees what the window made of each change.
    QObject::connect(&window.systemPage(), &pages::SystemPage::rowsChanged, &window, [&] {
        const QString shown = panel(0);
        counts.push_back(shown.mid(5, shown.size() - 6).toInt());
        last = shown + QLatin1Char(' ') + panel(1);
    });

    struct Case
    {
        const char* name;
        int rows; // in the file
        int before; // of them in the table already
    };
    // The first import into the one row, the second into the table the deletion emptied.
    for (const Case c : {Case {"four", 4, 1}, Case {"many", 3000, 0}}) {
        const QString name = file(c.name) + QStringLiteral(".ktz");
        writeComponents(name, c.rows);
        m_dialogs.fileNames = {name};
        counts.clear();
        QTest::mouseClick(ui().ButtonImportData, Qt::LeftButton);
        ASSERT_FALSE(counts.empty()) << c.name;
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << c.name;
        EXPECT_GE(counts.front(), 1) << c.name;
        EXPECT_EQ(counts.back(), c.rows) << c.name;
        EXPECT_LE(counts.size(), std::size_t(c.rows - c.before + 1)) << c.name; // the rows added, and the end
        EXPECT_EQ(last, QStringLiteral("记录总数：%1条 当前记录：第1条").arg(c.rows)) << c.name;
        EXPECT_EQ(ui().LabelProcess->text(), QStringLiteral("导入新数据%1条").arg(c.rows - c.before)) << c.name;

        counts.clear();
        QTest::mouseClick(ui().ButtonClearData, Qt::LeftButton);
        ASSERT_FALSE(counts.empty()) << c.name;
        EXPECT_TRUE(std::is_sorted(counts.rbegin(), counts.rend())) << c.name;
        EXPECT_LT(counts.front(), c.rows) << c.name;
        EXPECT_EQ(counts.back(), 0) << c.name;
        EXPECT_EQ(last, QStringLiteral("记录总数：0条 当前记录：第-1条")) << c.name;
        EXPECT_EQ(ui().LabelProcess->text(), QStringLiteral("数据清除完成！")) << c.name;
    }
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
}

// An import that fails part way, on a row whose type is wider than the column takes: the label
// keeps the text of the row it stopped at and the counters the rows added before it, however the
// frames fell; nothing more is claimed.
TEST_P(SystemPageEngineTest, AFailedImportShowsTheRowItStoppedAt)
{
    openWindow();
    ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
    constexpr int rows = 3000;
    constexpr int refused = 2500; // the row's number, from 1
    {
        QSaveFile out(file("refused.ktz"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        exchange::RecordsetWriter writer(out, exchange::componentColumns());
        for (int i = 1; i <= rows; ++i)
            writer.writeRow({i == refused ? QString(21, QLatin1Char('W')) : QStringLiteral("TYPE%1").arg(i),
                QStringLiteral("M"), std::nullopt, std::nullopt, std::nullopt, std::nullopt});
        writer.finish();
        ASSERT_TRUE(out.commit());
    }
    m_dialogs.fileNames = {file("refused.ktz")};
    QTest::mouseClick(ui().ButtonImportData, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.messagesShown, std::deque<QString> {QStringLiteral("数据文件格式错误！")});
    EXPECT_EQ(ui().LabelProcess->text(), QStringLiteral("正在导入数据...%1").arg(refused));
    EXPECT_EQ(count(), refused - 1);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：%1条").arg(refused - 1));
}

// Rows another program's trigger drops without an error are not reported as imported or deleted:
// the import's box says why, naming the catalogue, as no fault of the file's; delete-all's label
// says how many rows are left rather than that the table is cleared.
TEST_P(SystemPageEngineTest, WritesAnotherProgramsTriggerDropsAreNotReportedDone)
{
    addComponent(QStringLiteral("TYPE0"), QStringLiteral("M0"));
    auto& window = openWindow();
    ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
    writeComponents(file("three.ktz"), 3);
    for (const char* event : {"INSERT", "DELETE"})
        korvane::testing::addDroppingTrigger(database(), QStringLiteral("Component"), QString::fromLatin1(event));
    const QString where = window.objects().ADOConnection1->connection().where();

    m_dialogs.fileNames = {file("three.ktz")};
    QTest::mouseClick(ui().ButtonImportData, Qt::LeftButton);
    ASSERT_EQ(m_dialogs.messagesShown.size(), 1u);
    EXPECT_TRUE(m_dialogs.messagesShown.front().contains(where)) << m_dialogs.messagesShown.front().toStdString();
    EXPECT_TRUE(m_dialogs.messagesShown.front().contains(QStringLiteral("触发器")))
        << m_dialogs.messagesShown.front().toStdString();
    EXPECT_FALSE(ui().LabelProcess->text().startsWith(QStringLiteral("导入新数据")));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：1条"));

    m_dialogs.messagesShown.clear();
    QTest::mouseClick(ui().ButtonClearData, Qt::LeftButton);
    EXPECT_EQ(ui().LabelProcess->text(), QStringLiteral("有1条数据无法删除"));
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：1条"));
}

// An import the catalogue cannot take (its disk full) is no fault of the exchange file: the box
// says what befell which catalogue rather than the fixed message, as korvane-cli does.
TEST_P(SystemPageEngineTest, ImportTheCatalogueCannotTakeNamesTheCatalogue)
{
    addComponent(QStringLiteral("TYPE0"), QStringLiteral("M0"));
    auto& window = openWindow();
    ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
    writeComponents(file("many.ktz"), 3000);
    db::Connection& connection = window.objects().ADOConnection1->connection();
    if (m_catalogue.onServer()) {
        korvane::testing::addFailingTrigger(database().path(), QStringLiteral("Component"), QStringLiteral("53100"));
    } else {
        // The file may grow no further than it is.
        db::Statement pages = connection.prepare(QStringLiteral("PRAGMA page_count"));
        ASSERT_TRUE(pages.step());
        connection.execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages.int64(0)));
    }

    m_dialogs.fileNames = {file("many.ktz")};
    QTest::mouseClick(ui().ButtonImportData, Qt::LeftButton);
    ASSERT_EQ(m_dialogs.messagesShown.size(), 1u);
    const QString& shown = m_dialogs.messagesShown.front();
    EXPECT_TRUE(shown.contains(connection.where())) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("磁盘已满"))) << shown.toStdString();
    EXPECT_FALSE(ui().LabelProcess->text().startsWith(QStringLiteral("导入新数据")));
}

TEST_F(SystemPageTest, RealSaveDialogReplacesWithoutAskingAndAddsTheExtension)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    openWindow();
    QFile existing(file("real.ktz"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();

    ui::Dialogs::setScript(nullptr);
    QString title;
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        dialog->selectFile(file("real")); // typed without an extension
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        // Nothing may ask whether to replace the file.
        QTimer::singleShot(0, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
    });
    QTest::mouseClick(ui().ButtonExportData, Qt::LeftButton);
    ui::Dialogs::setScript(&m_dialogs);
    EXPECT_EQ(title, QStringLiteral("导出数据到文件"));
    EXPECT_EQ(filters, (QStringList {QStringLiteral("KTZ 数据格式(*.ktz)"), QStringLiteral("CSV 文件(*.csv)")}));
    const exchange::Recordset exported = exchange::readRecordsetFile(file("real.ktz"));
    ASSERT_EQ(exported.rows.size(), 1u);
    EXPECT_FALSE(QFile::exists(file("real")));
}

// A name typed without an extension takes the one of the file type chosen, and the file is in
// that type's format.
TEST_F(SystemPageTest, RealSaveDialogWritesACsvFileWhenItsTypeIsChosen)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"), QStringLiteral("NPN, 45V"));
    openWindow();
    ui::Dialogs::setScript(nullptr);
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        // As the user picks the second type from the list.
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        dialog->selectFile(file("typed"));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    QTest::mouseClick(ui().ButtonExportData, Qt::LeftButton);
    ui::Dialogs::setScript(&m_dialogs);
    QFile written(file("typed.csv"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        written.readAll().toStdString(), std::string("\xEF\xBB\xBF"
                                                     "E_TYPE,E_MARKING,E_PACKAGE,E_FUNCTION,E_DESCRIPTION,E_UPDATE\r\n"
                                                     "BC847B,1F,SOT-23,\"NPN, 45V\",\"\",\r\n"));
    EXPECT_FALSE(QFile::exists(file("typed.ktz")));
}

TEST_F(SystemPageTest, EveryNewLabelAndTheWholeWindowPaintWhileACommandRuns)
{
    openWindow();
    writeComponents(file("seven.ktz"), 7);
    ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
    struct Case
    {
        const char* name;
        QPushButton* button;
        QString firstLabel;
        QString lastLabel;
    };
    const Case cases[] = {
        {"import", ui().ButtonImportData, QStringLiteral("正在导入数据...1"), QStringLiteral("导入新数据7条")},
        {"delete-all", ui().ButtonClearData, QStringLiteral("正在清除数据..."), QStringLiteral("数据清除完成！")},
    };
    for (const Case& c : cases) {
        m_dialogs.fileNames = {file("seven.ktz")};
        PaintLog log(ui().LabelProcess, ui().MemoHelp);
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_FALSE(log.labels.isEmpty()) << c.name;
        EXPECT_EQ(log.labels.first(), c.firstLabel) << c.name;
        EXPECT_EQ(log.labels.last(), c.lastLabel) << c.name;
        EXPECT_GT(log.windowPaints, 0) << c.name;
    }
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
}

TEST_F(SystemPageTest, DeleteAllPaintsItsLabelBeforeItMeetsALock)
{
    for (const char* type : {"A", "B", "C", "D"})
        addComponent(QString::fromLatin1(type), QStringLiteral("1"));
    auto& window = openWindow();
    window.objects().ADOConnection1->connection().setBusyTimeout(50);
    ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
    // Another copy of the program holds the write lock until the user can see that deletion began.
    sqlite::Connection other(dbPath(), sqlite::Connection::Mode::OpenExisting);
    other.execute("BEGIN IMMEDIATE");
    bool locked = true;
    PaintLog log(ui().LabelProcess, ui().MemoHelp, [&](const QString& text) {
        if (locked && text == QStringLiteral("正在清除数据...")) {
            other.execute("ROLLBACK");
            locked = false;
        }
    });
    QTest::mouseClick(ui().ButtonClearData, Qt::LeftButton);
    if (locked)
        other.execute("ROLLBACK");
    ASSERT_FALSE(log.labels.isEmpty());
    EXPECT_EQ(log.labels.first(), QStringLiteral("正在清除数据..."));
    EXPECT_EQ(ui().LabelProcess->text(), QStringLiteral("数据清除完成！"));
    EXPECT_EQ(count(QStringLiteral("1")), 0);
}

// The search view keeps showing the last search's rows after delete-all, until the next search
// or Browse, and its counters keep describing it. A row that is gone is refused when it is posted
// or deleted, and nothing reaches the table.
TEST_F(SystemPageTest, DeleteAllInTheSearchViewKeepsShowingTheSearch)
{
    for (const char* type : {"BC847A", "BC847B", "BC850", "BAV99"})
        addComponent(QString::fromLatin1(type), QStringLiteral("1"), QStringLiteral("SOT-23"));
    auto& window = openWindow();
    ui().EditTypeSearch->setText(QStringLiteral("BC8"));
    QTest::mouseClick(ui().ButtonSearch, Qt::LeftButton);
    ASSERT_EQ(panel(0), QStringLiteral("记录总数：3条"));
    QTest::keyClick(ui().DBGrid1, Qt::Key_Down);
    ASSERT_EQ(panel(1), QStringLiteral("当前记录：第2条"));
    QTest::mouseClick(ui().ButtonClearData, Qt::LeftButton);
    EXPECT_EQ(ui().LabelProcess->text(), QStringLiteral("数据清除完成！"));
    EXPECT_EQ(count(), 0);

    dataset::QueryDataset& query = *window.objects().ADOQuery1;
    EXPECT_EQ(window.objects().DataSource1->dataSet(), &query);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：3条"));
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第2条"));
    ui().DBGrid1->viewport()->repaint();
    EXPECT_EQ(ui().DBGrid1->displayText(0, 0), QStringLiteral("BC847A"));
    EXPECT_EQ(ui().DBGrid1->displayText(2, 0), QStringLiteral("BC850"));

    // Touched: moved to, edited and posted, deleted. Each change is refused as one to a row that
    // another program changed; nothing is written, and the view stays.
    QTest::keyClick(ui().DBGrid1, Qt::Key_Down);
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第3条"));
    const QString refusal = QStringLiteral(
        "Row cannot be located for updating. Some values may have been changed since it was last read.");
    QTest::mouseClick(ui().DBNavigator1->button(ui::NavigateButton::Edit), Qt::LeftButton);
    ASSERT_EQ(query.state(), dataset::Dataset::State::Edit);
    EXPECT_EQ(ui().DBGrid1->fieldAt(0)->asString(), QStringLiteral("BC850")); // what was shown
    query.fieldByName(QStringLiteral("E_FUNCTION")).setValue(QStringLiteral("NPN"));
    QTest::mouseClick(ui().DBNavigator1->button(ui::NavigateButton::Post), Qt::LeftButton);
    EXPECT_EQ(m_dialogs.messagesShown, std::deque<QString> {refusal});
    EXPECT_EQ(query.state(), dataset::Dataset::State::Edit);
    QTest::mouseClick(ui().DBNavigator1->button(ui::NavigateButton::Cancel), Qt::LeftButton);
    m_dialogs.confirmations = {true};
    QTest::mouseClick(ui().DBNavigator1->button(ui::NavigateButton::Delete), Qt::LeftButton);
    EXPECT_EQ(m_dialogs.messagesShown, (std::deque<QString> {refusal, refusal}));
    EXPECT_EQ(query.displayRowCount(), 3);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：3条"));
    EXPECT_EQ(count(), 0);

    // Browse shows the table as it is, and so does the next search.
    QTest::mouseClick(ui().ButtonBrowse, Qt::LeftButton);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：0条"));
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第-1条"));
    QTest::mouseClick(ui().ButtonSearch, Qt::LeftButton);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：0条"));
    EXPECT_EQ(m_dialogs.messagesShown.size(), 2u);
}

// A delete-all that fails on a damaged catalogue says so, and the counters describe the rows
// that are left rather than the rows it had taken before the failure.
TEST_F(SystemPageTest, AFailedDeleteAllLeavesCountersOfTheRowsThatRemain)
{
    korvane::testing::makeStarterCatalogue(dbPath());
    const int total = count();
    // The pattern leaves a row that fails to read, which the deletion meets.
    korvane::testing::damageLeafPage(dbPath(), QStringLiteral("Component"), korvane::testing::Garbage::Pattern);
    openWindow();
    ASSERT_EQ(panel(0), QStringLiteral("记录总数：%1条").arg(total));
    QTest::mouseClick(ui().ButtonClearData, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_FALSE(m_dialogs.messagesShown.empty());
    EXPECT_TRUE(m_dialogs.messagesShown.front().contains(QStringLiteral("已损坏")))
        << m_dialogs.messagesShown.front().toStdString();
    EXPECT_NE(ui().LabelProcess->text(), QStringLiteral("数据清除完成！"));
    EXPECT_EQ(count(), total);
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：%1条").arg(total));
    EXPECT_EQ(panel(1), QStringLiteral("当前记录：第1条"));
}

// Another program reads the catalogue for longer than the busy wait: delete-all must not say it
// is done, and what is posted afterwards must reach the file.
TEST_F(SystemPageTest, DeleteAllThatCannotCommitClaimsNothingAndLaterPostsLast)
{
    for (const char* type : {"A", "B", "C"})
        addComponent(QString::fromLatin1(type), QStringLiteral("1"));
    auto& window = openWindow();
    window.objects().ADOConnection1->connection().setBusyTimeout(100);
    {
        korvane::testing::SqlShell reader(dbPath());
        reader.holdReadLock();
        QTest::mouseClick(ui().ButtonClearData, Qt::LeftButton);
        EXPECT_NE(ui().LabelProcess->text(), QStringLiteral("数据清除完成！"));
        EXPECT_EQ(panel(0), QStringLiteral("记录总数：3条"));
        reader.release();
    }
    EXPECT_FALSE(window.objects().ADOConnection1->connection().inTransaction());
    dataset::TableDataset& table = *window.objects().ADOTable1;
    table.append();
    table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("D"));
    table.post();
    m_window.reset();
    EXPECT_EQ(count(QStringLiteral("1")), 4);
}

TEST_F(SystemPageTest, ExportOntoTheOpenCatalogueIsRefused)
{
    addComponent(QStringLiteral("BC847B"), QStringLiteral("1F"));
    openWindow();
    m_dialogs.fileNames = {dbPath()};
    QTest::mouseClick(ui().ButtonExportData, Qt::LeftButton);
    ASSERT_EQ(m_dialogs.messagesShown.size(), 1u);
    EXPECT_TRUE(m_dialogs.messagesShown.front().contains(QStringLiteral("正在使用的目录文件")))
        << m_dialogs.messagesShown.front().toStdString();
    EXPECT_EQ(count(QStringLiteral("E_TYPE = 'BC847B'")), 1);
}

// Past the file-size limit (ulimit -f) the export fails with its usual message, rather than the
// limit's signal ending the program; the file it would have replaced stays.
TEST_F(SystemPageTest, ExportPastTheFileSizeLimitSaysSoAndKeepsTheOldFile)
{
    database().execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                       "INSERT INTO Component (E_TYPE, E_MARKING, E_DESCRIPTION) "
                       "SELECT 'TYPE' || i, 'M', printf('%.200c', 'x') FROM n");
    openWindow();
    QFile existing(file("out.ktz"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    m_dialogs.fileNames = {file("out.ktz")};

    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const rlim_t room = rlim_t(64) << 10;
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < room)
        GTEST_SKIP() << "the file-size limit is lower than the case needs already";
    const rlimit small {room, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QTest::mouseClick(ui().ButtonExportData, Qt::LeftButton);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);

    ASSERT_EQ(m_dialogs.messagesShown.size(), 1u);
    EXPECT_TRUE(m_dialogs.messagesShown.front().contains(QStringLiteral("无法写入文件 ") + file("out.ktz")))
        << m_dialogs.messagesShown.front().toStdString();
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("old"));
}

// The page works on the controls it is given and the data objects, with no window around them;
// the record counters are not its own, it says when they are due.
TEST_F(SystemPageTest, ImportsAndDeletesOnItsOwnControls)
{
    addComponent(QStringLiteral("TYPE0"), QStringLiteral("M0"));
    writeComponents(file("seven.ktz"), 7);
    catalogue::CatalogueObjects objects = catalogue::CatalogueObjects::open(dbPath());
    ui::OpenFileDialog openDialog;
    ui::SaveFileDialog saveDialog {{}, {}, QStringLiteral("ktz")};
    QWidget sheet;
    const pages::SystemPage::Controls controls {
        .TabSheetSystem = &sheet,
        .ButtonImportData = new QPushButton(&sheet),
        .ButtonExportData = new QPushButton(&sheet),
        .ButtonClearData = new QPushButton(&sheet),
        .LabelProcess = new QLabel(&sheet),
        .ProgressBar1 = new QProgressBar(&sheet),
    };
    controls.ButtonImportData->setToolTip(QStringLiteral("import from"));
    controls.ButtonExportData->setToolTip(QStringLiteral("export to"));
    pages::SystemPage page(controls, objects, openDialog, saveDialog, nullptr);
    QSignalSpy rowsChanged(&page, &pages::SystemPage::rowsChanged);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

    m_dialogs.fileNames = {file("seven.ktz")};
    page.ButtonImportDataClick();
    EXPECT_EQ(openDialog.title, QStringLiteral("import from"));
    EXPECT_EQ(controls.LabelProcess->text(), QStringLiteral("导入新数据6条"));
    EXPECT_EQ(controls.ProgressBar1->value(), 100);
    // At most once a frame, and at the end.
    EXPECT_GE(rowsChanged.count(), 1);
    EXPECT_LE(rowsChanged.count(), 6 + 1);
    EXPECT_EQ(objects.ADOTable1->recordCount(), 7);

    m_dialogs.fileNames = {file("out.ktz")};
    page.ButtonExportDataClick();
    EXPECT_EQ(saveDialog.title, QStringLiteral("export to"));
    EXPECT_EQ(exchange::readRecordsetFile(file("out.ktz")).rows.size(), 7u);

    rowsChanged.clear();
    page.ButtonClearDataClick();
    EXPECT_EQ(controls.LabelProcess->text(), QStringLiteral("数据清除完成！"));
    EXPECT_GE(rowsChanged.count(), 1);
    EXPECT_LE(rowsChanged.count(), 7 + 1);
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(m_dialogs.messagesShown.empty());
}
