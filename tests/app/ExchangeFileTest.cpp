#include "WindowFixture.h"
#include "app/ExchangeFileType.h"
#include "app/LaunchFile.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "support/OwnLocks.h"
#include "ui/DbGrid.h"
#include "ui/DbMemo.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

using namespace korvane;
using korvane::testing::WindowTest;

// Exchange files that reach the window from outside it: opened with the program, as the desktop
// opens a *.ktz, or dropped onto the window.
class ExchangeFileTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_file = m_catalogue.filePath(QStringLiteral("元件 sample.ktz"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz"), m_file));
        m_sampleRows = int(exchange::readRecordsetFile(m_file).rows.size());
        ASSERT_GT(m_sampleRows, 1);
    }

    QString question() const { return QStringLiteral("导入 %1？").arg(m_file); }

    // Drags data over a control and drops it there, as a file manager does; whether the control
    // took the drag and the drop.
    std::pair<bool, bool> drop(QWidget* target, const QMimeData& data)
    {
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return {enter.isAccepted(), dropped.isAccepted()};
    }

    static std::unique_ptr<QMimeData> files(const QStringList& paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        return data;
    }

    // What the window does once the event that brought the file has ended.
    void waitForTheQuestion()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_dialogs.questionsAsked.empty(); }, 60000));
    }

    QString m_file;
    int m_sampleRows = 0;
};

TEST(LaunchFileTest, TheFileIsTheFirstArgumentThatIsNoOption)
{
    const struct
    {
        QStringList arguments;
        const char* file;
    } cases[] = {
        {{"korvane", "a.ktz"}, "a.ktz"},
        {{"korvane", "--desktop", "/home/u/a.ktz"}, "/home/u/a.ktz"},
        {{"korvane", "--db", "c.mdb", "a.ktz", "b.ktz"}, "a.ktz"},
        {{"korvane", "--db", "a.ktz"}, ""}, // the catalogue, not a file to import
        {{"korvane", "--desktop"}, ""}, // the desktop entry's %f without a file
        {{"korvane", "--language", "en"}, ""}, // the language, not a file
        {{"korvane", "--desktop", "--language", "en", "a.ktz"}, "a.ktz"},
        {{"korvane", "--language=en", "a.ktz"}, "a.ktz"},
        {{"korvane", "--", "-a.ktz"}, "-a.ktz"},
        {{"korvane"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(app::fileOfArguments(c.arguments), QString::fromUtf8(c.file));
    }
}

// korvane FILE.ktz: the window comes up on the system page and asks; yes imports the file as the
// import button does with the file chosen in its dialog, no leaves the catalogue as it was.
TEST_F(ExchangeFileTest, AFileOpenedWithTheProgramIsOfferedForImport)
{
    addComponent(QStringLiteral("KORVANE-TEST"), QStringLiteral("ZZ9"));
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        m_dialogs.questionsAsked.clear();
        m_dialogs.confirmations = {yes};
        auto& window = openWindow();
        EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetCode);
        app::offerFileOfArguments(window, {QStringLiteral("korvane"), QStringLiteral("--desktop"), m_file});
        waitForTheQuestion();
        EXPECT_EQ(m_dialogs.questionsAsked, std::deque<QString> {question()});
        EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetSystem);
        EXPECT_EQ(count(), yes ? 1 + m_sampleRows : 1);
        EXPECT_EQ(ui().LabelProcess->text(), yes ? QStringLiteral("导入新数据%1条").arg(m_sampleRows) : QString());
        EXPECT_EQ(panel(0), QStringLiteral("记录总数：%1条").arg(count()));
        EXPECT_TRUE(m_dialogs.messagesShown.empty());
    }
}

// A file that is not there, or not an exchange file, is said so once, as the import button's
// import says it.
TEST_F(ExchangeFileTest, AFileThatIsMissingOrBadIsNamedOrRefusedAsTheImportRefusesIt)
{
    const QString bad = m_catalogue.filePath(QStringLiteral("bad.ktz"));
    QFile out(bad);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("<xml>not a recordset</xml>");
    out.close();
    const QString missing = m_catalogue.filePath(QStringLiteral("gone.ktz"));
    auto& window = openWindow();
    m_dialogs.confirmations = {true};
    window.offerImport(bad);
    EXPECT_EQ(m_dialogs.messagesShown, std::deque<QString> {QStringLiteral("数据文件格式错误！")});
    m_dialogs.messagesShown.clear();
    window.offerImport(missing);
    ASSERT_EQ(m_dialogs.messagesShown.size(), 1u);
    EXPECT_TRUE(m_dialogs.messagesShown.front().contains(missing)) << m_dialogs.messagesShown.front().toStdString();
    EXPECT_EQ(m_dialogs.questionsAsked.size(), 1u); // only of the file that is there
    EXPECT_EQ(count(), 0);
}

// One local .ktz dropped anywhere on the window is offered for import once the drop has ended;
// every other drop is refused, and nothing lands in the control under it.
TEST_F(ExchangeFileTest, ADroppedExchangeFileIsOfferedAndEveryOtherDropRefused)
{
    openWindow();
    const QString other = m_catalogue.filePath(QStringLiteral("notes.txt"));
    QFile out(other);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("1F");
    out.close();
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("1F"));
    auto remote = std::make_unique<QMimeData>();
    remote->setUrls({QUrl(QStringLiteral("https://example.org/sample.ktz"))});
    const struct
    {
        const char* name;
        std::unique_ptr<QMimeData> data;
    } refused[] = {
        {"text", std::move(text)},
        {"another file", files({other})},
        {"two exchange files", files({m_file, m_file})},
        {"a remote file", std::move(remote)},
    };
    QWidget* targets[] = {ui().EditTypeSearch, ui().DBGrid1->viewport(), ui().DBMemoDescription->viewport(),
        ui().ButtonSearch, m_window.get()};
    ui().EditTypeSearch->setText(QStringLiteral("BC"));
    for (const auto& r : refused) {
        for (QWidget* target : targets) {
            SCOPED_TRACE(std::string(r.name) + " on " + target->metaObject()->className());
            EXPECT_EQ(drop(target, *r.data), std::make_pair(false, false));
        }
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(ui().EditTypeSearch->text(), QStringLiteral("BC"));
    EXPECT_TRUE(m_dialogs.questionsAsked.empty());
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetCode);

    const auto sample = files({m_file});
    for (QWidget* target : targets) {
        SCOPED_TRACE(target->metaObject()->className());
        m_dialogs.questionsAsked.clear();
        m_dialogs.confirmations = {false};
        ui().PageControl1->setCurrentWidget(ui().TabSheetCode);
        EXPECT_EQ(drop(target, *sample), std::make_pair(true, true));
        EXPECT_TRUE(m_dialogs.questionsAsked.empty()) << "asked while the drop was under way";
        waitForTheQuestion();
        EXPECT_EQ(m_dialogs.questionsAsked, std::deque<QString> {question()});
        EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetSystem);
    }
    EXPECT_EQ(ui().EditTypeSearch->text(), QStringLiteral("BC"));
    EXPECT_EQ(count(), 0);

    m_dialogs.confirmations = {true};
    m_dialogs.questionsAsked.clear();
    EXPECT_EQ(drop(ui().DBGrid1->viewport(), *sample), std::make_pair(true, true));
    waitForTheQuestion();
    EXPECT_EQ(count(), m_sampleRows);
}

// One rule for a file the program is started with and one dropped, the one the desktop's type of
// exchange files follows: a name that ends in .ktz, in either case, or a start as ADO writes one
// (UTF-8 or UTF-16LE), is offered for import; any other file is refused, named, never asked about.
// Looking into the window's own catalogue, or its -shm file, keeps the locks the process holds on
// them: closing a descriptor of a file drops them all.
TEST_F(ExchangeFileTest, TheCatalogueDroppedIsLookedIntoWithoutDroppingItsLocks)
{
    if (!QFile::exists(QStringLiteral("/proc/locks")))
        GTEST_SKIP() << "the system lists no locks";
    const QString file = dbPath();
    database().execute("PRAGMA journal_mode = WAL");
    openWindow();
    sqlite::Connection reader(file, db::Connection::Mode::OpenExisting);
    reader.begin(db::Connection::TransactionKind::Read);
    db::Statement(reader, QStringLiteral("SELECT count(*) FROM Component")).step();
    for (const QString& looked : {file, file + QStringLiteral("-shm")}) {
        SCOPED_TRACE(looked.toStdString());
        const QStringList held = korvane::testing::ownLocks(looked);
        ASSERT_FALSE(held.isEmpty());
        EXPECT_FALSE(app::isExchangeFile(looked));
        EXPECT_EQ(korvane::testing::ownLocks(looked), held);
    }
    reader.rollBack();
}

TEST_F(ExchangeFileTest, AFileStartedWithIsJudgedAsADroppedOneIs)
{
    auto& window = openWindow();
    QFile sampleFile(m_file);
    ASSERT_TRUE(sampleFile.open(QIODevice::ReadOnly));
    const QByteArray sample = sampleFile.readAll();
    const QString text = QString::fromUtf8(sample);
    QByteArray wide("\xff\xfe");
    wide.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const struct
    {
        const char* name;
        QByteArray content;
        bool exchange;
    } cases[] = {
        {"parts.ktz", sample, true},
        {"PARTS.KTZ", sample, true},
        {"components.xml", sample, true},
        {"wide", wide, true},
        {"notes.txt", "1F", false},
        {"notes.xml", "<?xml version=\"1.0\"?>\n<notes><note>BC847</note></notes>\n", false},
        {"far.ktz.gz", QByteArray(600, ' ') + sample, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = m_catalogue.filePath(QString::fromLatin1(c.name));
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write(c.content);
        made.close();
        m_dialogs.questionsAsked.clear();
        m_dialogs.messagesShown.clear();
        m_dialogs.confirmations = {false};
        ui().PageControl1->setCurrentWidget(ui().TabSheetCode);
        const auto dropped = files({file});
        EXPECT_EQ(drop(ui().DBGrid1->viewport(), *dropped), std::make_pair(c.exchange, c.exchange));
        if (c.exchange)
            waitForTheQuestion();
        QCoreApplication::processEvents();
        EXPECT_EQ(m_dialogs.questionsAsked.size(), c.exchange ? 1u : 0u);

        m_dialogs.questionsAsked.clear();
        m_dialogs.confirmations = {false};
        app::offerFileOfArguments(window, {QStringLiteral("korvane"), file});
        if (c.exchange) {
            waitForTheQuestion();
            EXPECT_EQ(m_dialogs.questionsAsked, std::deque<QString> {QStringLiteral("导入 %1？").arg(file)});
            EXPECT_TRUE(m_dialogs.messagesShown.empty());
        } else {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !m_dialogs.messagesShown.empty(); }, 60000));
            EXPECT_EQ(m_dialogs.messagesShown,
                std::deque<QString> {
                    QStringLiteral("无法导入 %1：这不是交换文件（名字不以 .ktz 结尾，开头也不是交换文件的开头）。")
                        .arg(file)});
            EXPECT_TRUE(m_dialogs.questionsAsked.empty());
        }
    }
    EXPECT_EQ(count(), 0);
}

// The question as the user sees it: the real message box, naming the file; 确定 imports.
TEST_F(ExchangeFileTest, RealQuestionNamesTheFileAndOkImports)
{
    auto& window = openWindow();
    ui::Dialogs::setScript(nullptr);
    QString asked;
    bool hadCancel = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked = box->text();
        hadCancel = box->button(QMessageBox::Cancel) != nullptr;
        box->button(QMessageBox::Ok)->click();
    });
    window.offerImport(m_file);
    ui::Dialogs::setScript(&m_dialogs);
    EXPECT_EQ(asked, question());
    EXPECT_TRUE(hadCancel);
    EXPECT_EQ(count(), m_sampleRows);
}
