#include "QtPrinters.h"
#include "app/MainForm.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/Schema.h"
#include "catalogue/Sqlite.h"
#include "support/InProcessCli.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

using korvane::Error;
namespace catalogue = korvane::catalogue;
namespace sqlite = korvane::sqlite;

namespace {

using korvane::testing::CliRun;

CliRun cli(const QStringList& arguments)
{
    return korvane::testing::runCliHere(arguments);
}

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
            sqlite::Connection made(database(), sqlite::Connection::Mode::Create);
            made.execute(catalogue::createTableSql(catalogue::componentTable()));
            made.execute(catalogue::createTableSql(catalogue::packageTable()));
            made.execute("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE) VALUES ('BC847B', '1F', 'SOT-23'), "
                         "('BAV99', 'A7', 'SOT-23')");
            made.execute("INSERT INTO Package (PACKAGE) VALUES ('SOT-23')");
        }
        const bool fileReadOnly = QLatin1String(GetParam()) == QLatin1String("file");
        if (fileReadOnly)
            QFile::setPermissions(database(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        else
            QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        m_before = fileBytes(database());
    }
    void TearDown() override
    {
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
    EXPECT_EQ(objects.ADOTable1->fieldByName(QStringLiteral("E_TYPE")).asString(), QStringLiteral("BAV99"));

    // A change is refused with the reason, and the row stays as the user typed it.
    objects.ADOTable1->edit();
    objects.ADOTable1->fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("A8"));
    try {
        objects.ADOTable1->post();
        ADD_FAILURE() << "posted into a read-only catalogue";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("只读"))) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(database())) << error.message().toStdString();
    }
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
    const CliRun exported = cli(withDb({QStringLiteral("export"), m_dir.filePath(QStringLiteral("out.ktz"))}));
    EXPECT_EQ(exported.status, 0) << exported.err.toStdString();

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
    korvane::ui::Dialogs::setScript(&dialogs);
    {
        korvane::app::TMainForm::Options options;
        options.databasePath = database();
        korvane::app::TMainForm window(options);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs.messagesShown.size(), 1u);
        EXPECT_TRUE(dialogs.messagesShown.front().contains(QStringLiteral("只读")))
            << dialogs.messagesShown.front().toStdString();
        EXPECT_TRUE(dialogs.messagesShown.front().contains(database())) << dialogs.messagesShown.front().toStdString();
        EXPECT_EQ(dialogs.messageKinds.front(), korvane::ui::MessageKind::Information);

        window.findChild<QLineEdit*>(QStringLiteral("EditTypeSearch"))->setText(QStringLiteral("BC"));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ButtonSearch")), Qt::LeftButton);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ButtonBrowse")), Qt::LeftButton);
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(), QStringLiteral("记录总数：2条"));
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text(), QStringLiteral("当前记录：第2条"));
        EXPECT_EQ(dialogs.messagesShown.size(), 1u);
    }
    korvane::ui::Dialogs::setScript(nullptr);
    EXPECT_EQ(fileBytes(database()), m_before);
}

INSTANTIATE_TEST_SUITE_P(FileOrFolder, ReadOnlyCatalogueTest, ::testing::Values("file", "folder"));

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
