/*
 * Checks how the program behaves on a catalogue it may not write: lookups work, changes are
 * refused with the reason, and the bytes on disk stay the same. Fixtures make the catalogue
 * through SQLite directly, then take write permission from the file or its folder. The tests reach
 * it through the catalogue objects, the command line and the main window, and many end by
 * comparing the file with bytes read beforehand. Permissions go on last, after the making
 * connection has closed, and a folder is made writable again so that its contents can be removed.
 * Window tests put a script in place of the dialogs, which records messages and supplies answers.
 */
#include "QtPrinters.h"
#include "app/MainForm.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/Schema.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "support/InProcessCli.h"
#include "ui/DbNavigator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <cstdio>
#include <deque>
#include <gtest/gtest.h>
#include <sqlite3.h>

using korvane::Error;
namespace catalogue = korvane::catalogue;
namespace db = korvane::db;
namespace sqlite = korvane::sqlite;

namespace {

using korvane::testing::CliRun;

CliRun cli(const QStringList& arguments)
{
    return korvane::testing::runCliHere(arguments);
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A catalogue another tool made, without this program's indexes, that the user may not write:
// either the file or its folder is read-only.
class ReadOnlyCatalogueTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("catalogue"));
        ASSERT_TRUE(QDir().mkdir(m_folder));
        {
            // The inner block closes this connection before the permissions change, so SQLite has
            // finished with the file and its folder by then.
            sqlite::Connection made(database(), sqlite::Connection::Mode::Create);
            made.execute(db::createTableSql(db::componentTable()));
            made.execute(db::createTableSql(db::packageTable()));
            // BC847B goes in first although it sorts after BAV99, so the order in which the tests
            // see the rows shows sorting and not insertion.
            made.execute("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE) VALUES ('BC847B', '1F', 'SOT-23'), "
                         "('BAV99', 'A7', 'SOT-23')");
            made.execute("INSERT INTO Package (PACKAGE) VALUES ('SOT-23')");
        }
        const bool fileReadOnly = QLatin1String(GetParam()) == QLatin1String("file");
        // With "file" the folder stays writable, so SQLite could still make files beside the
        // catalogue; with "folder" the file keeps its own write permission but nothing can be made
        // beside it.
        if (fileReadOnly)
            QFile::setPermissions(database(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        else
            QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Read after the permissions are set, which leave the owner's read access in both cases.
        // The tests compare with this at their end.
        m_before = fileBytes(database());
    }
    void TearDown() override
    {
        // Files cannot be removed from a folder without write permission, so m_dir could not clean
        // up otherwise. This also runs when SetUp stops at a failed assertion.
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString database() const { return m_folder + QStringLiteral("/ktz.mdb"); }
    QStringList withDb(const QStringList& arguments) const
    {
        return QStringList {QStringLiteral("--db"), database()} + arguments;
    }

    QTemporaryDir m_dir;
    QString m_folder;
    QByteArray m_before;
};

} // namespace

TEST_P(ReadOnlyCatalogueTest, OpensForLookingThingsUp)
{
    auto objects = catalogue::CatalogueObjects::open(database());
    EXPECT_TRUE(objects.ADOConnection1->isReadOnly());
    EXPECT_EQ(objects.ADOTable1->recordCount(), 2);
    // The first row is BAV99, the second one inserted: the table is sorted by type.
    EXPECT_EQ(objects.ADOTable1->fieldByName(QStringLiteral("E_TYPE")).asString(), QStringLiteral("BAV99"));

    // A change is refused with the reason, and the row stays as the user typed it.
    objects.ADOTable1->edit();
    // The edit itself is allowed; the refusal is expected only when post tries to write.
    objects.ADOTable1->fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("A8"));
    try {
        objects.ADOTable1->post();
        ADD_FAILURE() << "posted into a read-only catalogue";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("只读"))) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(database())) << error.message().toStdString();
    }
    // The failed post must leave the table in editing, so what was typed is not lost; cancel then
    // drops it before the objects close.
    EXPECT_TRUE(objects.ADOTable1->isEditing());
    objects.ADOTable1->cancel();
    EXPECT_EQ(fileBytes(database()), m_before);
}

TEST_P(ReadOnlyCatalogueTest, CommandLineReadsAndRefusesToWrite)
{
    const CliRun search = cli(withDb({QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("1F")}));
    EXPECT_EQ(search.status, 0) << search.err.toStdString();
    EXPECT_TRUE(search.out.contains(QStringLiteral("BC847B\t1F"))) << search.out.toStdString();
    const CliRun list = cli(withDb({QStringLiteral("package"), QStringLiteral("--list")}));
    EXPECT_EQ(list.status, 0) << list.err.toStdString();
    // The export goes into m_dir and not the catalogue's folder, which may be locked. It must run
    // before the loop below, where import reads this file: the refusal then concerns the catalogue
    // and not a missing input.
    const CliRun exported = cli(withDb({QStringLiteral("export"), m_dir.filePath(QStringLiteral("out.ktz"))}));
    EXPECT_EQ(exported.status, 0) << exported.err.toStdString();

    // Each command would change the catalogue if it could. Status 1 together with the read-only
    // wording tells the expected refusal from other errors.
    for (const QStringList& command :
        {QStringList {QStringLiteral("import"), m_dir.filePath(QStringLiteral("out.ktz"))},
            QStringList {QStringLiteral("clear")}, QStringList {QStringLiteral("package"), QStringLiteral("SOT-89")}}) {
        const CliRun run = cli(withDb(command));
        EXPECT_EQ(run.status, 1) << command.front().toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("只读"))) << run.err.toStdString();
    }
    EXPECT_EQ(fileBytes(database()), m_before);
}

TEST_P(ReadOnlyCatalogueTest, WindowSaysOnceThatItIsReadOnlyAndSearches)
{
    korvane::ui::Dialogs::Script dialogs;
    // The script is held by pointer, so it must outlive the window. The inner block destroys the
    // window first, then the script is taken away, and only then does the local go.
    korvane::ui::Dialogs::setScript(&dialogs);
    {
        korvane::app::TMainForm::Options options;
        options.databasePath = database();
        korvane::app::TMainForm window(options);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // Fatal, because front() below needs a message to exist. Exactly one is expected, and the
        // count is checked again after searching and browsing to show that the notice is not
        // repeated.
        ASSERT_EQ(dialogs.messagesShown.size(), 1u);
        EXPECT_TRUE(dialogs.messagesShown.front().contains(QStringLiteral("只读")))
            << dialogs.messagesShown.front().toStdString();
        EXPECT_TRUE(dialogs.messagesShown.front().contains(database())) << dialogs.messagesShown.front().toStdString();
        EXPECT_EQ(dialogs.messageKinds.front(), korvane::ui::MessageKind::Information);

        window.findChild<QLineEdit*>(QStringLiteral("EditTypeSearch"))->setText(QStringLiteral("BC"));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ButtonSearch")), Qt::LeftButton);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ButtonBrowse")), Qt::LeftButton);
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(), QStringLiteral("记录总数：2条"));
        // Browsing lists both rows, yet the current one is the second. In sorted order that is
        // BC847B, the row that the search for BC matches.
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text(), QStringLiteral("当前记录：第2条"));
        EXPECT_EQ(dialogs.messagesShown.size(), 1u);
    }
    korvane::ui::Dialogs::setScript(nullptr);
    EXPECT_EQ(fileBytes(database()), m_before);
}

// What would change the catalogue cannot be pressed, and each such control says why when the mouse
// rests on it; what only reads stays as it is. An exchange file dropped onto the window is refused
// and one opened with the program is not imported: the notice says why.
TEST_P(ReadOnlyCatalogueTest, WindowDisablesWhatWouldChangeTheCatalogueAndSaysWhy)
{
    using korvane::ui::NavigateButton;
    korvane::ui::Dialogs::Script dialogs;
    korvane::ui::Dialogs::setScript(&dialogs);
    {
        korvane::app::TMainForm::Options options;
        options.databasePath = database();
        korvane::app::TMainForm window(options);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // The expected text comes from the catalogue's own function, so the tooltips and the
        // refused import are held to the same words, whichever of the two permissions is missing.
        const QString notice = catalogue::readOnlyNotice(database());
        auto& navigator = *window.findChild<korvane::ui::DbNavigator*>(QStringLiteral("DBNavigator1"));
        auto& pages = *window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        QList<QWidget*> refused;
        for (NavigateButton which : {NavigateButton::Insert, NavigateButton::Delete, NavigateButton::Edit})
            refused << navigator.button(which);
        for (const char* name : {"ButtonImportData", "ButtonClearData"})
            refused << window.findChild<QPushButton*>(QLatin1String(name));
        // Run twice, before and after the navigator has moved, because a navigator updates its
        // buttons as the current row changes and could enable them again.
        const auto expectRefused = [&] {
            for (QWidget* control : refused) {
                SCOPED_TRACE(control->accessibleName().toStdString() + control->objectName().toStdString());
                EXPECT_FALSE(control->isEnabled());
                // A control on a hidden page is not visible to the user, so its page is brought to
                // the front first: the navigator's buttons are on the code page, the import and
                // clear buttons on the system page.
                pages.setCurrentWidget(navigator.isAncestorOf(control)
                                           ? window.findChild<QWidget*>(QStringLiteral("TabSheetCode"))
                                           : window.findChild<QWidget*>(QStringLiteral("TabSheetSystem")));
                const QPoint at = control->rect().center();
                // Sent straight to the control, this stands for the mouse at rest without waiting
                // for the tooltip delay.
                QHelpEvent rest(QEvent::ToolTip, at, control->mapToGlobal(at));
                QApplication::sendEvent(control, &rest);
                EXPECT_TRUE(QToolTip::isVisible());
                EXPECT_EQ(QToolTip::text(), notice);
                QToolTip::hideText();
            }
        };
        expectRefused();
        // Moving, which the navigator follows, enables none of them.
        pages.setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("TabSheetCode")));
        QTest::mouseClick(navigator.button(NavigateButton::First), Qt::LeftButton);
        // With two rows and the first one current there is a row to move to, so this button must
        // be enabled. It also keeps its usual tooltip, which shows that the notice goes only to
        // controls that are refused.
        EXPECT_TRUE(navigator.button(NavigateButton::Last)->isEnabled());
        EXPECT_EQ(navigator.button(NavigateButton::Last)->toolTip(), QStringLiteral("最后一条记录"));
        EXPECT_EQ(navigator.button(NavigateButton::Edit)->accessibleName(), QStringLiteral("编辑记录"));
        expectRefused();
        auto* exportButton = window.findChild<QPushButton*>(QStringLiteral("ButtonExportData"));
        EXPECT_TRUE(exportButton->isEnabled());
        EXPECT_EQ(exportButton->toolTip(), QStringLiteral("导出数据到文件"));

        const QString sample = QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz");
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(sample)});
        // The event keeps a pointer to the mime data, so dropped must live as long as it does. An
        // ignored enter event means that no drop follows.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        EXPECT_FALSE(enter.isAccepted());

        // Clears the notice shown at opening, so the count below covers offerImport alone.
        dialogs.messagesShown.clear();
        // A question would be answered with yes, so an import that got as far as asking would not
        // be stopped by the answer. The test expects no question at all.
        dialogs.confirmations = {true};
        window.offerImport(sample);
        EXPECT_TRUE(dialogs.questionsAsked.empty());
        ASSERT_EQ(dialogs.messagesShown.size(), 1u);
        EXPECT_TRUE(dialogs.messagesShown.front().contains(notice)) << dialogs.messagesShown.front().toStdString();
        EXPECT_EQ(pages.currentWidget(), window.findChild<QWidget*>(QStringLiteral("TabSheetSystem")));
    }
    korvane::ui::Dialogs::setScript(nullptr);
    EXPECT_EQ(fileBytes(database()), m_before);
}

// Runs every test of the fixture twice. SetUp compares the text with "file" and takes anything
// else as the folder case, so a new value needs its own branch there.
INSTANTIATE_TEST_SUITE_P(FileOrFolder, ReadOnlyCatalogueTest, ::testing::Values("file", "folder"));

// A file that could be written, opened read-only by its name's own mode=ro or immutable=1: the
// window gives that reason, as korvane-cli does, not the file's permissions or its folder's.
TEST(ReadOnlyByTheNameTest, TheWindowGivesTheNamesOwnModeAsTheReason)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("ktz.mdb"));
    // Adding a package to a catalogue that does not exist yet makes it, which gives the test an
    // ordinary writable file.
    ASSERT_EQ(cli({QStringLiteral("--db"), file, QStringLiteral("package"), QStringLiteral("SOT-23")}).status, 0);
    // Rules out permissions as the cause, so the name's own mode is the only reason left for the
    // refusals below.
    ASSERT_TRUE(QFileInfo(file).isWritable());
    // Both are SQLite URI names: mode=ro asks for a read-only connection, and immutable=1 declares
    // that the file cannot change.
    for (const QString& location :
        {QStringLiteral("file:%1?mode=ro").arg(file), QStringLiteral("file:%1?immutable=1").arg(file)}) {
        SCOPED_TRACE(location.toStdString());
        const CliRun refused = cli({QStringLiteral("--db"), location, QStringLiteral("clear")});
        // The whole text is compared, so another reason would fail. Giving both values to one arg
        // call fills them in a single pass, and a percent sign in the path is not taken for a
        // place marker.
        EXPECT_EQ(refused.err,
            QStringLiteral("korvane-cli: 目录文件 %1 按地址 %2 以只读方式打开，不能写入。文件未做任何改动。\n")
                .arg(file, location));

        korvane::ui::Dialogs::Script dialogs;
        korvane::ui::Dialogs::setScript(&dialogs);
        {
            korvane::app::TMainForm::Options options;
            options.databasePath = location;
            korvane::app::TMainForm window(options);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            QCoreApplication::processEvents();
            // Comparing the whole queue checks the wording and also that nothing else was shown.
            EXPECT_EQ(dialogs.messagesShown,
                std::deque<QString> {
                    QStringLiteral("目录文件 %1 按地址 %2 以只读方式打开，只能查询，不能修改。").arg(file, location)});
        }
        korvane::ui::Dialogs::setScript(nullptr);
    }
}

namespace {

// A catalogue in WAL mode that another tool made in a folder the user cannot write: its log
// written back into the file (as a tool that closes cleanly leaves it), or rows still in the log.
class WalCatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("catalogue"));
        ASSERT_TRUE(QDir().mkdir(m_folder));
    }
    void TearDown() override
    {
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Must run before lockFolder, since SQLite makes the database, its log and the -shm file in
    // the folder. Without the extra steps for writtenBack false, closing the last connection
    // writes the log back and removes both side files, while the database itself stays in WAL
    // mode.
    void make(bool writtenBack)
    {
        sqlite::Connection made(database(), sqlite::Connection::Mode::Create);
        made.execute("PRAGMA journal_mode = WAL");
        made.execute(db::createTableSql(db::componentTable()));
        made.execute(db::createTableSql(db::packageTable()));
        made.execute("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('BC847B', '1F')");
        if (!writtenBack) {
            // The log keeps the last rows, as a tool that ends without a checkpoint leaves it.
            made.execute("PRAGMA wal_checkpoint(TRUNCATE)");
            // From here nothing moves rows out of the log: no checkpoint runs by itself, and the
            // next call turns off the one at closing. The file alone then holds BC847B, and BAV99
            // exists only in the log.
            made.execute("PRAGMA wal_autocheckpoint = 0");
            ASSERT_EQ(sqlite3_db_config(made.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
            made.execute("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('BAV99', 'A7')");
        }
    }
    void lockFolder() { QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner); }
    QString database() const { return m_folder + QStringLiteral("/ktz.mdb"); }
    QStringList files() const { return QDir(m_folder).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir m_dir;
    QString m_folder;
};

} // namespace

// Its log written back, it opens for looking things up as any read-only catalogue does, in the
// window's objects and on the command line, and nothing beside it is made or changed.
TEST_F(WalCatalogueTest, WrittenBackOpensForLookingThingsUp)
{
    make(true);
    // Shows that the closing checkpoint left no side files. The database is still in WAL mode, for
    // which SQLite normally wants a -shm file that it cannot make once the folder is locked.
    ASSERT_EQ(files(), QStringList {QStringLiteral("ktz.mdb")});
    const QByteArray before = fileBytes(database());
    lockFolder();
    {
        auto objects = catalogue::CatalogueObjects::open(database());
        EXPECT_TRUE(objects.ADOConnection1->isReadOnly());
        EXPECT_EQ(objects.ADOTable1->recordCount(), 1);
        EXPECT_EQ(objects.ADOTable1->fieldByName(QStringLiteral("E_TYPE")).asString(), QStringLiteral("BC847B"));
    }
    const CliRun search = cli(
        {QStringLiteral("--db"), database(), QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("1F")});
    EXPECT_EQ(search.status, 0) << search.err.toStdString();
    EXPECT_TRUE(search.out.contains(QStringLiteral("BC847B\t1F"))) << search.out.toStdString();
    const CliRun check = cli({QStringLiteral("--db"), database(), QStringLiteral("check")});
    EXPECT_EQ(check.status, 0) << check.err.toStdString();
    // Neither the objects nor the three command-line runs may leave a -wal or -shm file behind.
    EXPECT_EQ(files(), QStringList {QStringLiteral("ktz.mdb")});
    EXPECT_EQ(fileBytes(database()), before);
}

// Rows still in the log: read with the -shm file that the writer left, they are all there; without
// it the folder must be writable, and the message says so, naming the log.
TEST_F(WalCatalogueTest, RowsStillInTheLogAreReadOrTheMessageSaysWhy)
{
    make(false);
    // The case depends on both side files being left by the writer, so the test stops here if
    // SQLite has tidied them away.
    ASSERT_TRUE(files().contains(QStringLiteral("ktz.mdb-wal"))) << files().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(files().contains(QStringLiteral("ktz.mdb-shm"))) << files().join(QLatin1Char(' ')).toStdString();
    lockFolder();
    {
        auto objects = catalogue::CatalogueObjects::open(database());
        EXPECT_TRUE(objects.ADOConnection1->isReadOnly());
        // Two rows prove that the log was read; the file without it would give one.
        EXPECT_EQ(objects.ADOTable1->recordCount(), 2);
    }
    // Removing a file needs write permission on its folder, so the lock is lifted for this step
    // and put back before the next open. The objects above are closed by then and no longer use
    // the -shm file.
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::remove(database() + QStringLiteral("-shm")));
    lockFolder();
    // Taken after the -shm file is gone, so the two comparisons at the end cover just the failed
    // opens.
    const QByteArray before = fileBytes(database());
    const QByteArray log = fileBytes(database() + QStringLiteral("-wal"));
    const CliRun search
        = cli({QStringLiteral("--db"), database(), QStringLiteral("search"), QStringLiteral("--type"), QString()});
    EXPECT_EQ(search.status, 1);
    EXPECT_TRUE(search.err.contains(QStringLiteral("可写的文件夹"))) << search.err.toStdString();
    EXPECT_TRUE(search.err.contains(database() + QStringLiteral("-wal"))) << search.err.toStdString();
    try {
        catalogue::CatalogueObjects::open(database());
        // Showing one row without a word would hide the row in the log, so an open that succeeds
        // counts as a failure here.
        ADD_FAILURE() << "opened without the rows in the log";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("可写的文件夹"))) << error.message().toStdString();
    }
    EXPECT_EQ(fileBytes(database()), before);
    EXPECT_EQ(fileBytes(database() + QStringLiteral("-wal")), log);
}

// Opening a catalogue that does not exist would make one, which a locked folder prevents. The
// error must name the folder, since there is no file yet to blame, and nothing may be left at the
// database's path.
TEST(MissingCatalogueTest, AFolderThatCannotBeWrittenIsNamed)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString database = folder + QStringLiteral("/ktz.mdb");
    try {
        catalogue::CatalogueObjects::open(database);
        ADD_FAILURE() << "a catalogue was made in a folder that cannot be written";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("不可写"))) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(folder)) << error.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(database));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// An export onto a file this user may not write says so in the program's words, with the whole
// name though it was given relative, and leaves the file as it was.
TEST(ReadOnlyExportTargetTest, AFileThatCannotBeWrittenIsNamedWithTheReason)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("ktz.mdb"));
    ASSERT_EQ(cli({QStringLiteral("--db"), database, QStringLiteral("package"), QStringLiteral("SOT-23")}).status, 0);
    const QString target = dir.filePath(QStringLiteral("old.ktz"));
    {
        // The inner block closes the file, so its three bytes are on disk before write permission
        // is taken away.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The folder stays writable, so a save that writes a new file and renames it over the old one
    // would be possible in spite of these permissions. The last check shows that this did not
    // happen.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QString before = QDir::currentPath();
    // Lets the command find old.ktz by its bare name. The current folder belongs to the whole
    // process, so it is put back right after the run, before any check and before the temporary
    // folder is removed.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const CliRun run = cli({QStringLiteral("--db"), database, QStringLiteral("export"), QStringLiteral("old.ktz")});
    QDir::setCurrent(before);
    EXPECT_EQ(run.status, 1);
    // The command was given only old.ktz, while target is the full path: the message must have
    // resolved the name.
    EXPECT_TRUE(run.err.contains(target + QStringLiteral("：本用户没有写入它的权限"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("原有的文件保持不变"))) << run.err.toStdString();
    // These are the opening words of the error that Qt's QSaveFile gives for a file that is not
    // writable; they must not reach the user.
    EXPECT_FALSE(run.err.contains(QStringLiteral("Existing file"))) << run.err.toStdString();
    EXPECT_EQ(fileBytes(target), QByteArray("old"));
}
