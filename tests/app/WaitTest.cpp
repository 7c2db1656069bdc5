#include "WindowFixture.h"
#include "maintenance/exchange/RecordsetWriter.h"
#include "support/OtherProgram.h"

#include <QLabel>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <utility>

using namespace korvane;
using korvane::testing::WindowTest;

namespace {

QString waitingText()
{
    return QStringLiteral("正在等待其他程序…");
}

// The window on each engine while another program holds the catalogue.
class WindowWaitTest : public korvane::testing::OnEachEngine<WindowTest>
{
protected:
    QString file(const char* name) { return m_catalogue.filePath(QString::fromLatin1(name)); }

    void writeComponents(const QString& path, int count)
    {
        QSaveFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        exchange::RecordsetWriter writer(out, exchange::componentColumns());
        for (int i = 0; i < count; ++i)
            writer.writeRow({QStringLiteral("TYPE%1").arg(i), QStringLiteral("M%1").arg(i), std::nullopt, std::nullopt,
                std::nullopt, std::nullopt});
        writer.finish();
        ASSERT_TRUE(out.commit());
    }
    // Another program in the middle of writing the component table, as an import of its own is.
    std::unique_ptr<db::Connection> otherWriter()
    {
        auto other = db::open(dbPath(), db::Connection::Mode::OpenExisting);
        other->begin(db::Connection::TransactionKind::Write, QStringLiteral("Component"));
        return other;
    }
};

// What the window did while a command waited, seen from its own event loop: a timer of the
// test's that fires only if the window takes events while it waits.
class WhileWaiting : public QObject
{
public:
    WhileWaiting(app::TMainForm& window, std::function<void()> release)
        : m_window(window)
        , m_release(std::move(release))
    {
        window.ui().LabelProcess->installEventFilter(this);
        QObject::connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });
        m_ticker.start(5);
    }
    ~WhileWaiting() override { m_ticker.stop(); }

    bool sawWaiting = false;
    QString statusBar;
    bool closeRefused = false;
    int labelPaints = 0;
    bool released = false;
    // What the system page and the counters showed as the wait began.
    int bar = -1;
    QString counters;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && waiting())
            ++labelPaints;
        return false;
    }

private:
    bool waiting() const { return m_window.ui().LabelProcess->text() == waitingText(); }
    void tick()
    {
        if (released || !waiting())
            return;
        if (!std::exchange(sawWaiting, true)) {
            bar = m_window.ui().ProgressBar1->value();
            counters = m_window.ui().StatusPanel0->text();
        }
        statusBar = m_window.ui().StatusPanel4->text();
        closeRefused = !m_window.close() && m_window.isVisible();
        // Let go once the wait has shown on the screen.
        if (labelPaints > 0) {
            released = true;
            m_release();
        }
    }

    app::TMainForm& m_window;
    std::function<void()> m_release;
    QTimer m_ticker;
};

} // namespace

KORVANE_ON_EACH_ENGINE(WindowWaitTest);

// Import and delete-all meet another program's write: the window says it waits, paints, takes
// its timers, refuses to close meanwhile, and goes on as soon as the other program lets go.
TEST_P(WindowWaitTest, CommandsWaitForAnotherWriterAndTheWindowSaysSo)
{
    writeComponents(file("seven.ktz"), 7);
    auto& window = openWindow();
    ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
    struct Case
    {
        const char* name;
        QPushButton* button;
        const char* done;
        int rows;
    };
    const Case cases[] = {
        {"import", ui().ButtonImportData, "导入新数据7条", 7},
        {"delete-all", ui().ButtonClearData, "数据清除完成！", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.fileNames = {file("seven.ktz")};
        auto other = otherWriter();
        WhileWaiting seen(window, [&other] { other->rollBack(); });
        QTest::mouseClick(c.button, Qt::LeftButton);
        if (!seen.released)
            other->rollBack();
        EXPECT_TRUE(seen.sawWaiting);
        EXPECT_GT(seen.labelPaints, 0);
        EXPECT_EQ(seen.statusBar, waitingText());
        EXPECT_TRUE(seen.closeRefused);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(ui().LabelProcess->text(), QString::fromUtf8(c.done));
        EXPECT_EQ(panel(4), QStringLiteral("Korvane 贴片器件代码对照"));
        EXPECT_EQ(count(), c.rows);
        EXPECT_TRUE(m_dialogs.messagesShown.empty()) << m_dialogs.messagesShown.front().toStdString();
    }
}

// Delete-all waits for another program that holds the catalogue, with rows an import left and
// its bar near full: while it waits nothing is deleted, and the bar and the counters say so. A
// reader holds only a file up (a server's commit waits for no reader), and meanwhile the sqlite3
// shell still reads it, never told "database is locked".
TEST_P(WindowWaitTest, DeleteAllThatWaitsShowsNothingDeletedYet)
{
    writeComponents(file("seven.ktz"), 7);
    auto& window = openWindow();
    ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
    m_dialogs.fileNames = {file("seven.ktz")};
    QTest::mouseClick(ui().ButtonImportData, Qt::LeftButton);
    ASSERT_EQ(count(), 7);
    ASSERT_GT(ui().ProgressBar1->value(), 50);
    for (const bool reader : {false, true}) {
        if (reader && m_catalogue.onServer())
            continue;
        SCOPED_TRACE(reader ? "a reader" : "a writer");
        korvane::testing::SqlShell other(dbPath());
        if (reader)
            other.holdReadLock();
        else
            other.run(m_catalogue.onServer()
                          ? QStringLiteral("BEGIN; LOCK TABLE component IN SHARE ROW EXCLUSIVE MODE;")
                          : QStringLiteral("BEGIN IMMEDIATE;"));
        QString shellSaw;
        WhileWaiting seen(window, [&] {
            if (reader) {
                QProcess shell;
                shell.setProcessChannelMode(QProcess::MergedChannels);
                shell.start(QStringLiteral("sqlite3"),
                    {QStringLiteral("-batch"), dbPath(), QStringLiteral("SELECT count(*) FROM Component")});
                shell.waitForFinished();
                shellSaw = QString::fromUtf8(shell.readAll()).trimmed();
            }
            other.run(QStringLiteral("ROLLBACK;"));
        });
        QTest::mouseClick(ui().ButtonClearData, Qt::LeftButton);
        if (!seen.released)
            other.run(QStringLiteral("ROLLBACK;"));
        EXPECT_TRUE(seen.sawWaiting);
        EXPECT_EQ(seen.bar, 0);
        EXPECT_EQ(seen.counters, QStringLiteral("记录总数：7条"));
        if (reader) {
            EXPECT_EQ(shellSaw, QStringLiteral("7"));
        }
        EXPECT_EQ(ui().LabelProcess->text(), QStringLiteral("数据清除完成！"));
        EXPECT_EQ(panel(0), QStringLiteral("记录总数：0条"));
        EXPECT_EQ(count(), 0);
        EXPECT_TRUE(m_dialogs.messagesShown.empty()) << m_dialogs.messagesShown.front().toStdString();
        if (!reader && !m_catalogue.onServer()) {
            m_dialogs.fileNames = {file("seven.ktz")};
            QTest::mouseClick(ui().ButtonImportData, Qt::LeftButton);
            ASSERT_EQ(count(), 7);
        }
    }
}

// A writer that never lets go: the wait ends at the limit with the honest message, the window
// keeps its counters and its status bar, and the catalogue is as the other program left it.
TEST_P(WindowWaitTest, AWriterThatNeverLetsGoEndsTheWaitWithTheReason)
{
    writeComponents(file("seven.ktz"), 7);
    auto& window = openWindow();
    window.objects().ADOConnection1->connection().setBusyTimeout(1500);
    ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
    auto other = otherWriter();
    WhileWaiting seen(window, [] {});
    m_dialogs.fileNames = {file("seven.ktz")};
    QTest::mouseClick(ui().ButtonImportData, Qt::LeftButton);
    other->rollBack();
    EXPECT_TRUE(seen.sawWaiting);
    ASSERT_EQ(m_dialogs.messagesShown.size(), 1u);
    EXPECT_TRUE(m_dialogs.messagesShown.front().contains(QStringLiteral("正被其他程序使用")))
        << m_dialogs.messagesShown.front().toStdString();
    EXPECT_EQ(panel(4), QStringLiteral("Korvane 贴片器件代码对照"));
    EXPECT_EQ(panel(0), QStringLiteral("记录总数：0条"));
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(window.objects().ADOConnection1->connection().inTransaction());
}
